/*
 * Reads the plugin binary's own header to decide which cf CLI runs it, then adapts file names,
 * command lines, paths and printed text to that choice. OfPlugin settles the kind, and the other
 * methods branch on it; on Linux, paths and text pass through unchanged.
 */
#include "test/support/cli_platform.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "test/support/files.h"
#include "test/support/plugin_run.h"

namespace testing_support {
namespace {

// Folds from the highest byte down, so the bytes 64 86 give 0x8664. at() throws std::out_of_range
// when the file is too short.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

}  // namespace

// The static is initialised on the first call, so the file is read once; if the lambda throws, the
// next call tries again.
const CliPlatform& CliPlatform::OfPlugin() {
  static const CliPlatform platform = [] {
    const std::string program = PluginProgram();
    const std::string bytes = ReadFile(program);
    if (bytes.rfind("MZ", 0) != 0) return CliPlatform(Kind::kLinux);
    // The PE header's offset at 0x3c; the machine after its "PE\0\0".
    const std::uint32_t header = littleEndian(bytes, 0x3c, 4);
    // The explicit length keeps the two NUL bytes, which a string built from the bare literal
    // would lose.
    if (bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0)
      throw std::runtime_error(program + " is an MZ file without a PE header");
    switch (littleEndian(bytes, header + 4, 2)) {
      case 0x8664:
        return CliPlatform(Kind::kWindowsX64);
      case 0x14c:
        return CliPlatform(Kind::kWindowsX86);
      default:
        throw std::runtime_error(program + " is a Windows file for a machine no CLI here runs on");
    }
  }();
  return platform;
}

std::string CliPlatform::CliFile(const std::string& release) const {
  switch (kind_) {
    case Kind::kLinux:
      return release;
    case Kind::kWindowsX64:
      return release == "cf6" ? "" : release + ".exe";
    case Kind::kWindowsX86:
      return release == "cf8" ? "cf8-386.exe" : "";
  }
  return "";
}

std::vector<std::string> CliPlatform::CliCommand(const std::string& cli, const std::vector<std::string>& args) const {
  // On Linux the runner is the plugin's alone: the CLI starts it through a
  // launcher.
  std::vector<std::string> command = windows() ? PluginRunner() : std::vector<std::string>{};
  command.push_back(cli);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string CliPlatform::Path(const std::string& path) const {
  if (!windows()) return path;
  // "/tmp/a" becomes "Z:\tmp\a".
  std::string windows_path = "Z:" + path;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  return windows_path;
}

std::string CliPlatform::Text(const std::string& printed) const {
  if (!windows()) return printed;
  std::string unix_text;
  // Drops a \r only when \n follows it: "a\r\nb\r" becomes "a\nb\r".
  for (std::size_t i = 0; i < printed.size(); ++i)
    if (printed.compare(i, 2, "\r\n") != 0) unix_text += printed[i];
  return unix_text;
}

}  // namespace testing_support
