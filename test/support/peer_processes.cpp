/*
 * Runs the helper processes that tests talk to over loopback, and reads back what they recorded.
 * startPeer writes the configuration into a temporary directory, launches the peers program and
 * waits for its port, so a constructed fake CLI or server can be used at once. Its records are
 * lines of JSON in that same directory, parsed afresh on each query, so a later query can see more
 * of them. The proxy is forked directly instead, and is polled until it accepts a connection.
 */
#include "test/support/peer_processes.h"

#include "test/support/files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::string PeersProgram() { return DRP_PEERS; }

TempDir::TempDir() {
  std::random_device random;
  // The random name keeps test processes that run at the same time apart. create_directories
  // accepts a directory that already exists, so a repeated name would be shared without an error.
  path_ = std::filesystem::temp_directory_path() / ("drp-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing, which would end the
  // program from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  // The stream is a temporary, so it is flushed and closed when this statement ends, before a
  // process started afterwards reads the file.
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(path_ / name); }

namespace {

// Starts `peers SUBCOMMAND CONFIG_FLAG DIR/config.json -record
// DIR/record.jsonl FLAGS...` with `config` in that file, and waits for the
// port it prints once it serves.
std::unique_ptr<Background> startPeer(const std::string& subcommand, const std::string& config_flag,
                                      const nlohmann::json& config, const TempDir& dir,
                                      const std::vector<std::string>& flags, std::uint16_t& port) {
  dir.Write("config.json", config.dump());
  std::vector<std::string> argv = {PeersProgram(),          subcommand, config_flag,
                                   dir.File("config.json"), "-record",  dir.File("record.jsonl")};
  argv.insert(argv.end(), flags.begin(), flags.end());
  auto process = std::make_unique<Background>(argv);
  const std::string line = process->ReadLine();
  // std::stoi throws when the line does not begin with a number, so a peer that fails before
  // printing its port makes the constructor throw here.
  port = static_cast<std::uint16_t>(std::stoi(line));
  return process;
}

}  // namespace

FakeCli::FakeCli(const nlohmann::json& config) { process_ = startPeer("cli", "-config", config, dir_, {}, port_); }

std::vector<nlohmann::json> FakeCli::Records() const { return ReadRecords(dir_.File("record.jsonl")); }

// A file that cannot be opened gives an empty list, the same as one without records. A line that
// is not valid JSON makes parse throw.
std::vector<nlohmann::json> ReadRecords(const std::string& path) {
  std::vector<nlohmann::json> records;
  std::ifstream lines(path);
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

RecordingServer::RecordingServer(const std::string& subcommand, const std::string& config_flag,
                                 const nlohmann::json& config, const std::vector<std::string>& flags, bool plain)
    : plain_(plain) {
  std::vector<std::string> all_flags = {"-ca", dir_.File("ca.pem")};
  all_flags.insert(all_flags.end(), flags.begin(), flags.end());
  process_ = startPeer(subcommand, config_flag, config, dir_, all_flags, port_);
}

std::string RecordingServer::Url(const std::string& path, const std::string& host) const {
  return std::string(plain_ ? "http" : "https") + "://" + host + ":" + std::to_string(port_) + path;
}

std::vector<nlohmann::json> RecordingServer::Events() const { return ReadRecords(dir_.File("record.jsonl")); }

std::vector<nlohmann::json> RecordingServer::Requests() const {
  std::vector<nlohmann::json> requests;
  // A record counts as a request if it has a "method" key. Events() returns a fresh vector, so its
  // elements can be moved from.
  for (nlohmann::json& event : Events())
    if (event.contains("method")) requests.push_back(std::move(event));
  return requests;
}

namespace {

std::vector<std::string> DashboardFlags(const DashboardOptions& options) {
  std::vector<std::string> flags = {"-cert", options.certificate};
  if (options.plain) flags.push_back("-plain");
  return flags;
}

}  // namespace

// The plain option goes both into the flags and to the base class, so that the scheme Url() gives
// matches what the process was told to serve.
FakeDashboard::FakeDashboard(DashboardOptions options)
    : RecordingServer("dashboard", "-script", nlohmann::json{{"routes", options.routes}}, DashboardFlags(options),
                      options.plain) {}

int FakeDashboard::Connections() const {
  int count = 0;
  // value() gives "" for a record without an "event" key, so such a record adds 0 to the count.
  for (const nlohmann::json& event : Events()) count += event.value("event", "") == "connection";
  return count;
}

int FakeDashboard::Handshakes() const {
  int count = 0;
  for (const nlohmann::json& event : Events()) count += event.value("event", "") == "handshake";
  return count;
}

FakeCloudController::FakeCloudController(const nlohmann::json& config, bool plain)
    : RecordingServer("cloud-controller", "-config", config,
                      plain ? std::vector<std::string>{"-plain"} : std::vector<std::string>{}, plain) {}

// Joins the CA files in the order given and returns `path`, so the call can be used directly as a
// value. An empty or unreadable file throws, since ReadFile gives "" for both.
std::string WriteCaBundle(const std::string& path, const std::vector<std::string>& ca_files) {
  std::ofstream bundle(path, std::ios::binary);
  for (const std::string& file : ca_files) {
    const std::string pem = ReadFile(file);
    if (pem.empty()) throw std::runtime_error("no CA in " + file);
    // Without a newline at the end of one file, the next one's BEGIN line would be joined to its
    // last line.
    bundle << pem << (pem.back() == '\n' ? "" : "\n");
  }
  // Flushing here brings out a failed open or write while it can still be reported; the destructor
  // would hide it.
  if (!bundle.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

LoopbackListener::LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // The zeroed address leaves the port at 0, which lets the kernel pick a free one; getsockname
  // then tells which it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { close(fd_); }

// The temporary listener is closed once its port has been read, so the caller can bind that port
// itself.
std::uint16_t UnusedPort() { return LoopbackListener().port(); }

Proxy::Proxy() {
  port_ = UnusedPort();
  dir_.Write("tinyproxy.conf", "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" +
                                   dir_.File("proxy.log") + "\"\nLogLevel Connect\nMaxClients 10\nAllow 127.0.0.1\n");
  // Built before the fork, so the child has nothing left to allocate before it calls execlp.
  const std::string config = dir_.File("tinyproxy.conf");
  pid_ = fork();
  if (pid_ == 0) {
    execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
    // Reached only if execlp fails. _exit skips the exit handlers and stdio buffers the child
    // copied from the test process.
    _exit(127);
  }
  // Wait until it accepts connections.
  for (int attempt = 0; attempt < 200; ++attempt) {
    // A fresh socket for each attempt, as one whose connect failed cannot portably be reused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return;
    // 200 attempts with pauses of 10 ms give the proxy about two seconds.
    usleep(10000);
  }
  throw std::runtime_error("tinyproxy did not start");
}

Proxy::~Proxy() {
  kill(pid_, SIGTERM);
  int status;
  // Waiting reaps the child and makes sure it has ended before the members, with the directory
  // holding its configuration and log, are destroyed.
  waitpid(pid_, &status, 0);
}

// Sends the documents to the peers program as one line of hex each, so that newlines and NUL bytes
// in them survive: "A\n" goes as "410a", and an empty document as an empty line. Output line i is
// the reading of document i. The EXPECT checks do not stop the function, so after a failure the
// result may be shorter or longer than `documents`.
std::vector<std::string> GoReadings(const std::vector<std::string>& args, const std::vector<std::string>& documents) {
  std::string input;
  for (const std::string& document : documents) {
    for (const unsigned char c : document) input += {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xf]};
    input += '\n';
  }
  std::vector<std::string> argv = {PeersProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = Run(argv, {}, input);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> readings;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) readings.push_back(line);
  EXPECT_EQ(readings.size(), documents.size());
  return readings;
}

}  // namespace testing_support
