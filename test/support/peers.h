// The Go test peers, started by the tests: the CLI's plugin service and
// its records of what the plugin asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test/support/process.h"

namespace testing_support {

/// The path of the peers program.
std::string PeersProgram();

/// A fresh directory for one test's files, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// The CLI stand-in, serving on 127.0.0.1 while the object lives.
class FakeCli {
 public:
  /// `config` is the JSON the stand-in answers with (see test/peers/cli.go).
  explicit FakeCli(const nlohmann::json& config);
  std::uint16_t port() const { return port_; }
  std::string port_text() const { return std::to_string(port_); }
  /// What the stand-in recorded, one JSON object per event, in order.
  std::vector<nlohmann::json> Records() const;

 private:
  TempDir dir_;
  std::unique_ptr<Background> process_;
  std::uint16_t port_ = 0;
};

}  // namespace testing_support
