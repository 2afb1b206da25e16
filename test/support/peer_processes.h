// The Go test peers, started by the tests: the CLI's plugin service, the
// dashboard and the Cloud Controller, and their records of what the
// plugin asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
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
  std::string port_string() const { return std::to_string(port_); }
  /// What the stand-in recorded, one JSON object per event, in order.
  std::vector<nlohmann::json> Records() const;

 private:
  TempDir dir_;
  std::unique_ptr<Background> process_;
  std::uint16_t port_ = 0;
};

/// A Go stand-in that serves HTTPS (or HTTP) on 127.0.0.1 while the object
/// lives and records every request: what the dashboard and the Cloud
/// Controller stand-ins share.
class RecordingServer {
 public:
  std::uint16_t port() const { return port_; }
  /// An address on the stand-in: SCHEME://HOST:PORT/PATH.
  std::string Url(const std::string& path = "", const std::string& host = "127.0.0.1") const;
  /// The CA that issued the stand-in's certificate, as a PEM file.
  std::string CaFile() const { return dir_.File("ca.pem"); }
  /// The requests received, in order.
  std::vector<nlohmann::json> Requests() const;

 protected:
  /// Starts `peers SUBCOMMAND CONFIG_FLAG FILE -record ... -ca ... FLAGS...`
  /// with `config` written to FILE, and waits for the port it prints.
  RecordingServer(const std::string& subcommand, const std::string& config_flag, const nlohmann::json& config,
                  const std::vector<std::string>& flags, bool plain = false);
  /// Everything recorded: requests and, where the stand-in notes them,
  /// connections and handshakes.
  std::vector<nlohmann::json> Events() const;

 private:
  bool plain_;
  TempDir dir_;
  std::unique_ptr<Background> process_;
  std::uint16_t port_ = 0;
};

/// What the dashboard stand-in does besides its scripted routes.
struct DashboardOptions {
  nlohmann::json routes = nlohmann::json::object();  // path -> response (see test/peers/dashboard.go)
  std::string certificate = "good";                  // good, expired, self-signed, wrong-host
  bool plain = false;                                // HTTP instead of HTTPS
};

/// The dashboard stand-in, serving on 127.0.0.1 while the object lives.
class FakeDashboard : public RecordingServer {
 public:
  explicit FakeDashboard(DashboardOptions options = {});
  /// How many connections and TLS handshakes there were.
  int Connections() const;
  int Handshakes() const;
};

/// The Cloud Controller stand-in with its UAA on the same address (see
/// test/peers/cloudcontroller.go): the v2 lookups behind the CLI's
/// GetService, or a v2 API switched off, and the v3 instance list.
class FakeCloudController : public RecordingServer {
 public:
  /// `config`: tokens, v2 mode, instances and scripted responses; `plain`:
  /// HTTP instead of HTTPS (no CaFile()).
  explicit FakeCloudController(const nlohmann::json& config, bool plain = false);
};

/// Writes the certificates of the CA files, one after another, into one
/// PEM bundle at `path` (for a program that must trust several stand-ins
/// through one SSL_CERT_FILE); returns `path`.
std::string WriteCaBundle(const std::string& path, const std::vector<std::string>& ca_files);

/// Reads the JSON lines of a record file.
std::vector<nlohmann::json> ReadRecords(const std::string& path);

/// A real HTTP proxy (tinyproxy) on 127.0.0.1, logging what it forwards.
class Proxy {
 public:
  Proxy();
  ~Proxy();
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// The proxy's log: it names every connection it made for a client.
  std::string Log() const { return dir_.Read("proxy.log"); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

/// A TCP socket listening on 127.0.0.1 at a port of its own, which
/// accepts nothing by itself: connections wait in its backlog.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_;
};

/// A port on 127.0.0.1 that nobody listens on.
std::uint16_t UnusedPort();

/// What Go's encoding/json says of each document, one line each: the peers
/// program run with `args` ("json-verdicts", or "json-records" and the
/// record to read), the documents handed over in hex so that any bytes
/// travel.
std::vector<std::string> GoReadings(const std::vector<std::string>& args, const std::vector<std::string>& documents);

}  // namespace testing_support
