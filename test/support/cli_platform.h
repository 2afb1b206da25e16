// The real cf CLI that runs the plugin under test: the one of the plugin
// file's own platform. A Linux file runs under the Linux CLIs (cf8, cf7,
// cf6); a Windows file under the Windows CLIs of its width (cf8.exe and
// cf7.exe for x86-64, cf8-386.exe for 32-bit x86), which run under the
// Windows loader DRP_TEST_PLUGIN_RUNNER names (Wine) and start the plugin
// as on Windows, through that same loader. The Windows CLI is given
// Windows paths (on Wine's Z: drive, which is /) and trusts only the
// Windows store, not SSL_CERT_FILE.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class CliPlatform {
 public:
  /// The platform of PluginProgram(), read from its header.
  static const CliPlatform& OfPlugin();

  bool windows() const { return kind_ != Kind::kLinux; }
  /// The file name of CLI release `release` ("cf8", "cf7" or "cf6") for
  /// this platform; empty where the platform has none.
  std::string CliFile(const std::string& release) const;
  /// The command line running the CLI `cli` with `args`.
  std::vector<std::string> CliCommand(const std::string& cli, const std::vector<std::string>& args) const;
  /// The absolute path `path` as the CLI and the plugin it starts name it.
  std::string Path(const std::string& path) const;
  /// What the CLI printed, with Unix line ends.
  std::string Text(const std::string& printed) const;

 private:
  enum class Kind { kLinux, kWindowsX64, kWindowsX86 };
  explicit CliPlatform(Kind kind) : kind_(kind) {}
  Kind kind_;
};

}  // namespace testing_support
