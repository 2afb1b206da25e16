// The benchmark's driver: starts the stand-ins for the CLI and the
// dashboard, runs the plugin's two commands and the two floor programs
// interleaved through bench-launch, reads from the stand-ins' records what
// each run did, and prints the figures as tables. See bench/README.md.
//
// It reports; it never fails on a figure. It exits non-zero only when a run
// did not do its job (a command failed), or the set-up itself failed.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test/support/files.h"
#include "test/support/process.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench-driver: %s\n", message.c_str());
  std::exit(2);
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// 1234567 -> "1,234,567".
std::string grouped(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

struct Options {
  std::string plugin;
  std::string stripped;  // a stripped copy of the plugin, for its size
  std::string peers;
  std::string launcher;
  std::string empty;
  std::string curl_floor;
  std::string work;
  std::string system_bundle;  // the system's CA bundle, for the "bundle" configuration
  std::string host = "localhost";
  int rounds = 30;
  int warmup = 2;
  bool realtime = true;
};

[[noreturn]] void usage() {
  std::fputs(
      "usage: bench-driver --plugin FILE --stripped FILE --peers FILE --launcher FILE --empty FILE\n"
      "                    --curl-floor FILE --system-bundle FILE --work DIR [--rounds N] [--warmup N]\n"
      "                    [--host NAME] [--no-realtime]\n",
      stderr);
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--no-realtime") {
      options.realtime = false;
      continue;
    }
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (flag == "--plugin") options.plugin = value;
    else if (flag == "--stripped") options.stripped = value;
    else if (flag == "--peers") options.peers = value;
    else if (flag == "--launcher") options.launcher = value;
    else if (flag == "--empty") options.empty = value;
    else if (flag == "--curl-floor") options.curl_floor = value;
    else if (flag == "--work") options.work = value;
    else if (flag == "--system-bundle") options.system_bundle = value;
    else if (flag == "--host") options.host = value;
    else if (flag == "--rounds") options.rounds = std::atoi(value.c_str());
    else if (flag == "--warmup") options.warmup = std::atoi(value.c_str());
    else usage();
  }
  if (options.plugin.empty() || options.stripped.empty() || options.peers.empty() || options.launcher.empty() ||
      options.empty.empty() || options.curl_floor.empty() || options.work.empty() || options.system_bundle.empty())
    usage();
  if (options.rounds < 1 || options.warmup < 0) fail("--rounds must be at least 1, --warmup at least 0");
  return options;
}

long long fileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) fail(path + ": " + std::strerror(errno));
  return info.st_size;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) fail("cannot write " + path);
}

using testing_support::ReadFile;

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A stand-in from test/peers that prints its port and serves until its
// standard input closes.
struct Peer {
  std::unique_ptr<testing_support::Background> process;
  int port = 0;
};

Peer startPeer(const std::string& peers, const std::vector<std::string>& args) {
  std::vector<std::string> words{peers};
  words.insert(words.end(), args.begin(), args.end());
  Peer peer;
  try {
    peer.process = std::make_unique<testing_support::Background>(words);
  } catch (const std::exception& failure) {
    fail(failure.what());
  }
  const std::string line = peer.process->ReadLine();
  peer.port = std::atoi(line.c_str());
  if (peer.port <= 0) fail("the " + args.front() + " stand-in did not start (it printed \"" + line + "\")");
  return peer;
}

void stopPeer(Peer& peer) { peer.process.reset(); }

// A record file of a stand-in, read as it grows: one JSON line per event.
class Record {
 public:
  explicit Record(std::string path) : path_(std::move(path)) {}

  // The lines appended since the last call.
  std::vector<std::string> NewLines() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(offset_);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // an unfinished line: read it next time
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      lines.push_back(line);
    }
    return lines;
  }

 private:
  std::string path_;
  std::streamoff offset_ = 0;
};

// Whether a record line has the member "KEY" (with the text value "VALUE",
// if one is given). Keys inside string values are escaped (\"), so a plain
// "KEY" followed by a colon is a member name.
bool hasMember(std::string_view line, std::string_view key, std::string_view value = {}) {
  const std::string quoted_key = "\"" + std::string(key) + "\"";
  for (std::size_t at = line.find(quoted_key); at != std::string_view::npos; at = line.find(quoted_key, at + 1)) {
    std::size_t next = line.find_first_not_of(" \t", at + quoted_key.size());
    if (next == std::string_view::npos || line[next] != ':') continue;
    if (value.empty()) return true;
    next = line.find_first_not_of(" \t", next + 1);
    if (next != std::string_view::npos && line.substr(next).starts_with("\"" + std::string(value) + "\"")) return true;
  }
  return false;
}

int countLines(const std::vector<std::string>& lines, std::string_view key, std::string_view value = {}) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return hasMember(line, key, value); }));
}

// What one run did at the stand-ins.
enum Count { kCliConnections, kCliCalls, kDashboardConnections, kHandshakes, kRequests, kCounts };

struct Run {
  bool ok = false;
  std::string failure;
  double ms = 0;
  double cpu_ms = 0;  // user and system time
  long rss_kb = 0;
  std::array<int, kCounts> counts{};
};

struct Kind {
  std::string label;
  std::vector<std::string> command;
  std::string expect_output;  // text the run's output must hold, if any
  std::string output_path;
  std::vector<Run> runs;  // the counted ones
  int failures = 0;
  std::string first_failure;
  const testing_support::Environment* environment = nullptr;  // if not the runs' common one
};

std::string describe(int status) {
  if (status < 0) return "could not be started";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// Runs the command once under bench-launch, its output in the kind's file.
Run runOnce(const Options& options, const Kind& kind, const testing_support::Environment& environment) {
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) fail("pipe: " + std::string(std::strerror(errno)));
  const int output = open(kind.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || input < 0) fail("cannot open the run's output or /dev/null");
  std::vector<std::string> words{options.launcher};
  words.insert(words.end(), kind.command.begin(), kind.command.end());
  pid_t pid = -1;
  try {
    pid = testing_support::Start(words, environment, {{0, input}, {1, output}, {2, output}, {3, result[1]}});
  } catch (const std::exception& failure) {
    fail(failure.what());
  }
  close(result[1]);
  close(output);
  close(input);
  std::string line;
  char buffer[128];
  for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;)
    line.append(buffer, static_cast<std::size_t>(got));
  close(result[0]);
  const int launcher_status = testing_support::Wait(pid);

  Run run;
  int status = -1;
  long long ns = 0;
  long long cpu_us = 0;
  if (std::sscanf(line.c_str(), "%d %lld %ld %lld", &status, &ns, &run.rss_kb, &cpu_us) != 4) {
    run.failure = "bench-launch reported nothing (exit status " + std::to_string(launcher_status) + ")";
    return run;
  }
  run.ms = static_cast<double>(ns) / 1e6;
  run.cpu_ms = static_cast<double>(cpu_us) / 1e3;
  if (status != 0) {
    run.failure = describe(status);
  } else if (!kind.expect_output.empty() && ReadFile(kind.output_path).find(kind.expect_output) == std::string::npos) {
    run.failure = "its output lacks \"" + kind.expect_output + "\"";
  } else {
    run.ok = true;
  }
  return run;
}

// The environment of the measured runs: the driver's own, with the
// dashboard's CA as the trust store, no proxy and no tracing.
testing_support::Environment runEnvironment(const std::string& ca_file) {
  testing_support::Environment environment;
  for (const char* name : {"SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY",
                           "no_proxy", "ALL_PROXY", "all_proxy", "CF_TRACE"})
    environment[name] = std::nullopt;
  environment["SSL_CERT_FILE"] = ca_file;
  return environment;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  // Nearest rank.
  std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> wallTimes(const Kind& kind) {
  std::vector<double> times;
  for (const Run& run : kind.runs) times.push_back(run.ms);
  return times;
}

std::vector<double> cpuTimes(const Kind& kind) {
  std::vector<double> times;
  for (const Run& run : kind.runs) times.push_back(run.cpu_ms);
  return times;
}

long peakRss(const Kind& kind) {
  long peak = 0;
  for (const Run& run : kind.runs) peak = std::max(peak, run.rss_kb);
  return peak;
}

double medianRss(const Kind& kind) {
  std::vector<double> rss;
  for (const Run& run : kind.runs) rss.push_back(static_cast<double>(run.rss_kb));
  return median(rss);
}

std::pair<int, int> countRange(const Kind& kind, Count count) {
  int low = kind.runs.front().counts[count];
  int high = low;
  for (const Run& run : kind.runs) {
    low = std::min(low, run.counts[count]);
    high = std::max(high, run.counts[count]);
  }
  return {low, high};
}

std::string rangeText(std::pair<int, int> range) {
  return range.first == range.second ? std::to_string(range.first)
                                     : std::to_string(range.first) + "-" + std::to_string(range.second);
}

std::string mark(bool met) { return met ? "\xE2\x9C\x93" : "\xE2\x9C\x97"; }  // check mark, ballot x

// Runs the driver, and so everything it starts (the stand-ins, the launcher
// and the measured programs inherit it), in the lowest real-time class, so
// that builds or other work sharing the cores do not hold up a woken process
// until the next scheduler tick. The processes block on I/O and exit; the
// kernel's real-time throttling bounds them anyway.
std::string enterRealtime(bool wanted) {
  if (!wanted) return "normal (--no-realtime)";
  const sched_param param{.sched_priority = 1};
  if (sched_setscheduler(0, SCHED_FIFO, &param) == 0) return "SCHED_FIFO 1 for the stand-ins and every run";
  return std::string("normal (SCHED_FIFO refused: ") + std::strerror(errno) +
         "; other work on the machine shows in the figures)";
}

std::string loadAverage() {
  const std::string line = firstLine("/proc/loadavg");
  std::istringstream fields(line);
  std::string one, five, fifteen;
  fields >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  const std::string scheduling = enterRealtime(options.realtime);
  const std::string& work = options.work;
  const std::string guid = "5d1f0c2e-8a4b-4c3e-9f1a-2b7d6e0a9c41";
  const std::string backup = "b4c6e1f0-3d2a-4e8b-a1c9-0f5e7d3b2a61";
  const std::string token = "bearer bench-access-token";
  const std::string key = "bench-encryption-key";

  // The dashboard of one service instance, as the demo scripts it.
  writeFile(work + "/routes.json",
            "{\"routes\": {\n"
            "  \"/service-instances/" +
                guid +
                "\": {\"status\": 200,"
                " \"headers\": {\"Set-Cookie\": [\"session=bench; Path=/; Secure\"]}},\n"
                "  \"/v1/instances/" +
                guid +
                "/disaster-recovery/prepare\": {\"status\": 201,"
                " \"body\": \"{\\\"backup_guid\\\":\\\"" +
                backup +
                "\\\",\\\"encryption_key\\\":\\\"kept\\\"}\"}\n"
                "}}\n");
  const std::string ca_file = work + "/ca.pem";
  Peer dashboard = startPeer(options.peers, {"dashboard", "-script", work + "/routes.json", "-ca", ca_file, "-record",
                                             work + "/dashboard.jsonl"});
  const std::string origin = "https://" + options.host + ":" + std::to_string(dashboard.port);
  const std::string dashboard_url = origin + "/service-instances/" + guid;
  const std::string prepare_url = origin + "/v1/instances/" + guid + "/disaster-recovery/prepare";

  writeFile(work + "/cli.json",
            "{\"services\": {\"my-db\": {\"Guid\": \"" + guid + "\", \"Name\": \"my-db\", \"DashboardUrl\": \"" +
                dashboard_url +
                "\", \"ServiceOffering\": {\"Name\": \"postgresql\"}, \"ServicePlan\": {\"Name\": \"standard\"}}},\n"
                " \"token\": \"" +
                token + "\"}\n");
  Peer cli = startPeer(options.peers, {"cli", "-config", work + "/cli.json", "-record", work + "/cli.jsonl"});
  const std::string cli_port = std::to_string(cli.port);

  // A foundation whose v2 API is off: a CLI whose lookup fails as the real
  // one's does there (recording beside the other), and a Cloud Controller
  // that answers the v3 lookup of the same instance.
  const std::string api_ca_file = work + "/api-ca.pem";
  writeFile(work + "/cloud-controller.json",
            "{\"tokens\": [\"" + token + "\"], \"instances\": [{\"guid\": \"" + guid +
                "\", \"name\": \"my-db\", \"type\": \"managed\", \"space_guid\": \"bench-space\","
                " \"dashboard_url\": \"" +
                dashboard_url +
                "\", \"plan\": {\"guid\": \"plan\", \"name\": \"standard\"},"
                " \"offering\": {\"guid\": \"offering\", \"name\": \"postgresql\"}}]}\n");
  Peer api = startPeer(options.peers, {"cloud-controller", "-config", work + "/cloud-controller.json", "-ca",
                                       api_ca_file, "-record", work + "/cloud-controller.jsonl"});
  writeFile(work + "/cli-v2-off.json",
            "{\"service_error\": \"Server error, status code: 404, error code: 0, message: \",\n"
            " \"api_endpoint\": \"https://" +
                options.host + ":" + std::to_string(api.port) +
                "\",\n"
                " \"space\": {\"Guid\": \"bench-space\", \"Name\": \"bench\"}, \"token\": \"" +
                token + "\"}\n");
  Peer cli_v2_off =
      startPeer(options.peers, {"cli", "-config", work + "/cli-v2-off.json", "-record", work + "/cli.jsonl"});

  // Both records exist once their stand-ins have printed their ports.
  Record cli_record(work + "/cli.jsonl");
  Record dashboard_record(work + "/dashboard.jsonl");

  std::vector<Kind> kinds = {
      {"plugin: metadata", {options.plugin, cli_port, "SendMetadata"}, "", work + "/out-metadata", {}, 0, {}},
      {"plugin: prepare",
       {options.plugin, cli_port, "prepare-disaster-recovery", "my-db", key},
       backup,
       work + "/out-prepare",
       {},
       0,
       {}},
      {"floor: empty static program", {options.empty}, "", work + "/out-empty", {}, 0, {}},
      {"floor: libcurl GET + POST",
       {options.curl_floor, dashboard_url, prepare_url, token, "{\"encryption_key\":\"" + key + "\"}"},
       "",
       work + "/out-curl",
       {},
       0,
       {}},
  };
  enum { kMetadata, kPrepare, kEmpty, kCurl, kPrepareBundle, kCurlBundle, kPrepareV2Off };

  const testing_support::Environment environment = runEnvironment(ca_file);

  // The "bundle" configuration: the same prepare and floor with the system's
  // bundle, the dashboard's CA appended, in SSL_CERT_FILE.
  const std::string bundle_file = work + "/bundle.pem";
  writeFile(bundle_file, ReadFile(options.system_bundle) + "\n" + ReadFile(ca_file));
  const testing_support::Environment bundle_environment = runEnvironment(bundle_file);
  for (const auto& [k, label] : {std::pair{kPrepare, "plugin: prepare, bundle"}, {kCurl, "floor: libcurl, bundle"}}) {
    Kind bundle = kinds[static_cast<std::size_t>(k)];
    bundle.label = label;
    bundle.output_path += "-bundle";
    bundle.environment = &bundle_environment;
    kinds.push_back(std::move(bundle));
  }
  // Prepare on the v2-off foundation, trusting the dashboard's and the API's CA.
  const std::string both_cas_file = work + "/both-cas.pem";
  writeFile(both_cas_file, ReadFile(ca_file) + ReadFile(api_ca_file));
  const testing_support::Environment v2_off_environment = runEnvironment(both_cas_file);
  Kind v2_off = kinds[kPrepare];
  v2_off.label = "plugin: prepare, v2 off";
  v2_off.command[1] = std::to_string(cli_v2_off.port);
  v2_off.output_path += "-v2-off";
  v2_off.environment = &v2_off_environment;
  kinds.push_back(std::move(v2_off));

  const std::string load_before = loadAverage();
  const auto started = std::chrono::steady_clock::now();
  int failed_runs = 0;
  // Each round runs every kind once, in its own shuffled order, so that no
  // kind always follows the same one (the stand-ins may still be busy with
  // the one before); the fixed seed makes the orders the same every time.
  std::mt19937 shuffler(20240611);
  std::vector<std::size_t> order(kinds.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for (int round = 0; round < options.warmup + options.rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (const std::size_t k : order) {
      Kind& kind = kinds[k];
      Run run = runOnce(options, kind, kind.environment != nullptr ? *kind.environment : environment);
      // Let the stand-ins finish with the closed connections before the
      // next run; every event of this run was recorded before it got its
      // answers, so before it ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::vector<std::string> cli_lines = cli_record.NewLines();
      const std::vector<std::string> dashboard_lines = dashboard_record.NewLines();
      run.counts[kCliConnections] = countLines(cli_lines, "event", "accept");
      run.counts[kCliCalls] = countLines(cli_lines, "method");
      run.counts[kDashboardConnections] = countLines(dashboard_lines, "event", "connection");
      run.counts[kHandshakes] = countLines(dashboard_lines, "event", "handshake");
      run.counts[kRequests] = countLines(dashboard_lines, "method");
      if (!run.ok) {
        ++failed_runs;
        if (kind.failures++ == 0) kind.first_failure = run.failure + "; its output:\n" + ReadFile(kind.output_path);
        continue;
      }
      if (round >= options.warmup) kind.runs.push_back(run);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string load_after = loadAverage();
  stopPeer(cli);
  stopPeer(cli_v2_off);
  stopPeer(api);
  stopPeer(dashboard);
  const int api_requests = countLines(Record(work + "/cloud-controller.jsonl").NewLines(), "method");

  for (const Kind& kind : kinds) {
    if (kind.failures == 0) continue;
    std::fprintf(stderr, "%s: %d failed runs; the first: %s\n", kind.label.c_str(), kind.failures,
                 kind.first_failure.c_str());
  }
  for (const Kind& kind : kinds)
    if (kind.runs.empty()) fail(kind.label + ": no run succeeded, no figures");

  const long long built_size = fileSize(options.plugin);
  const long long stripped_size = fileSize(options.stripped);
  std::vector<std::string> out;
  const auto say = [&out](const std::string& line) { out.push_back(line); };

  say("Plugin benchmark: " + std::to_string(options.rounds) + " counted rounds (after " +
      std::to_string(options.warmup) +
      " warm-up), each running metadata, prepare and both floors once, and prepare and the libcurl floor with the"
      " bundle, and prepare on a foundation with v2 off, in shuffled order");
  say("plugin:     " + options.plugin);
  say("dashboard:  " + origin + " (Go HTTPS stand-in, TLS, keep-alive; SSL_CERT_FILE = its CA)");
  say("v2 off:     the CLI's lookup fails as on a foundation without v2; the plugin asks a Go HTTPS stand-in"
      " of the Cloud Controller's v3 API at https://" +
      options.host + ":" + std::to_string(api.port) + " (SSL_CERT_FILE = both CAs)");
  say("bundle:     SSL_CERT_FILE = " + options.system_bundle + " with the dashboard's CA appended (" +
      grouped(fileSize(bundle_file)) + " B)");
  say(formatted("machine:    %ld CPUs online; load average %s before, %s after; %.1f s of runs",
                sysconf(_SC_NPROCESSORS_ONLN), load_before.c_str(), load_after.c_str(), seconds));
  say("scheduling: " + scheduling);
  say("");
  say("Per process: wall time from spawn to reaped, CPU time (user + system), peak RSS (ru_maxrss)");
  say(formatted("  %-30s %-35s   %8s   %s", "", "---------- wall time, ms ----------", " CPU, ms",
                "----- RSS, KB -----"));
  say(formatted("  %-30s %8s %8s %8s %8s   %8s   %9s %9s", "", "median", "p90", "min", "max", "median", "peak",
                "median"));
  for (const Kind& kind : kinds) {
    const std::vector<double> times = wallTimes(kind);
    say(formatted("  %-30s %8.3f %8.3f %8.3f %8.3f   %8.3f   %9s %9s", kind.label.c_str(), median(times),
                  percentile(times, 0.9), *std::min_element(times.begin(), times.end()),
                  *std::max_element(times.begin(), times.end()), median(cpuTimes(kind)), grouped(peakRss(kind)).c_str(),
                  grouped(static_cast<long long>(medianRss(kind))).c_str()));
  }
  say("");
  say("Per command, from the stand-ins' records (min-max over the counted runs)");
  say(formatted("  %-30s %10s %10s %11s %11s %9s", "", "CLI port", "RPC calls", "dashboard", "TLS", "HTTP"));
  say(formatted("  %-30s %10s %10s %11s %11s %9s", "", "conns", "", "conns", "handshakes", "requests"));
  for (const Kind& kind : kinds) {
    if (kind.label == kinds[kEmpty].label) continue;
    say(formatted("  %-30s %10s %10s %11s %11s %9s", kind.label.c_str(),
                  rangeText(countRange(kind, kCliConnections)).c_str(), rangeText(countRange(kind, kCliCalls)).c_str(),
                  rangeText(countRange(kind, kDashboardConnections)).c_str(),
                  rangeText(countRange(kind, kHandshakes)).c_str(), rangeText(countRange(kind, kRequests)).c_str()));
  }
  say("");

  const double metadata_over = median(wallTimes(kinds[kMetadata])) - median(wallTimes(kinds[kEmpty]));
  const double prepare_over = median(wallTimes(kinds[kPrepare])) - median(wallTimes(kinds[kCurl]));
  const auto min_of = [&](int k) {
    const std::vector<double> times = wallTimes(kinds[static_cast<std::size_t>(k)]);
    return *std::min_element(times.begin(), times.end());
  };
  constexpr double kMegabyte = 1e6;  // decimal: 5 MB = 5,000,000 bytes
  const auto rss_met = [&](int k) {
    return static_cast<double>(peakRss(kinds[static_cast<std::size_t>(k)])) * 1024 < 5 * kMegabyte;
  };
  const auto prepare_counts = [&](Count count) { return countRange(kinds[kPrepare], count); };
  const auto exactly_one = [&](Count count) { return prepare_counts(count) == std::pair<int, int>{1, 1}; };
  const int metadata_cli = countRange(kinds[kMetadata], kCliConnections).second;
  const int prepare_cli = prepare_counts(kCliConnections).second;

  say("Overheads and targets");
  say(formatted("  %-46s %16s  %-18s %s", "", "measured", "target", "met"));
  const auto target = [&](const std::string& what, const std::string& measured, const std::string& goal, bool met) {
    say(formatted("  %-46s %16s  %-18s %s", what.c_str(), measured.c_str(), goal.c_str(), mark(met).c_str()));
  };
  const auto note = [&](const std::string& what, const std::string& measured) {
    say(formatted("  %-46s %16s", what.c_str(), measured.c_str()));
  };
  target("metadata above the empty floor (medians)", formatted("%+.3f ms", metadata_over), "within 1 ms",
         metadata_over <= 1.0);
  note("  (minimums)", formatted("%+.3f ms", min_of(kMetadata) - min_of(kEmpty)));
  note("  (CPU time, medians)",
       formatted("%+.3f ms", median(cpuTimes(kinds[kMetadata])) - median(cpuTimes(kinds[kEmpty]))));
  target("prepare above the libcurl floor (medians)", formatted("%+.3f ms", prepare_over), "within 1.5 ms",
         prepare_over <= 1.5);
  note("  (minimums)", formatted("%+.3f ms", min_of(kPrepare) - min_of(kCurl)));
  note("  (CPU time, medians)",
       formatted("%+.3f ms", median(cpuTimes(kinds[kPrepare])) - median(cpuTimes(kinds[kCurl]))));
  const double bundle_over = median(wallTimes(kinds[kPrepareBundle])) - median(wallTimes(kinds[kPrepare]));
  target("prepare, bundle above directory (medians)", formatted("%+.3f ms", bundle_over), "within 2 ms",
         bundle_over <= 2.0);
  note("  (minimums)", formatted("%+.3f ms", min_of(kPrepareBundle) - min_of(kPrepare)));
  note("  (CPU time, medians)",
       formatted("%+.3f ms", median(cpuTimes(kinds[kPrepareBundle])) - median(cpuTimes(kinds[kPrepare]))));
  note("libcurl floor, bundle above directory",
       formatted("%+.3f ms", median(wallTimes(kinds[kCurlBundle])) - median(wallTimes(kinds[kCurl]))));
  note("prepare, v2 off above prepare (medians)",
       formatted("%+.3f ms", median(wallTimes(kinds[kPrepareV2Off])) - median(wallTimes(kinds[kPrepare]))));
  note("  (minimums)", formatted("%+.3f ms", min_of(kPrepareV2Off) - min_of(kPrepare)));
  note("  (API requests per run)",
       formatted("%.2f", static_cast<double>(api_requests) / (options.warmup + options.rounds)));
  target("peak RSS, metadata", grouped(peakRss(kinds[kMetadata])) + " KB", "under 5 MB", rss_met(kMetadata));
  target("peak RSS, prepare", grouped(peakRss(kinds[kPrepare])) + " KB", "under 5 MB", rss_met(kPrepare));
  const long bundle_rss_over = peakRss(kinds[kPrepareBundle]) - peakRss(kinds[kPrepare]);
  target("peak RSS, prepare, bundle above directory", formatted("%+ld KB", bundle_rss_over), "at most 0.5 MB",
         static_cast<double>(bundle_rss_over) * 1024 <= 0.5 * kMegabyte);
  target("TCP connections to the dashboard per prepare", rangeText(prepare_counts(kDashboardConnections)), "1",
         exactly_one(kDashboardConnections));
  target("TLS handshakes per prepare", rangeText(prepare_counts(kHandshakes)), "1", exactly_one(kHandshakes));
  // The most in one run, metadata / prepare: each must have made one at least.
  target("connections to the CLI's port per command",
         std::to_string(metadata_cli) + " / " + std::to_string(prepare_cli), "at most 2",
         metadata_cli <= 2 && prepare_cli <= 2 && countRange(kinds[kMetadata], kCliConnections).first >= 1 &&
             prepare_counts(kCliConnections).first >= 1);
  target("binary size, stripped", grouped(stripped_size) + " B", "under 6 MB",
         static_cast<double>(stripped_size) < 6 * kMegabyte);
  note("binary size, as built", grouped(built_size) + " B");
  if (failed_runs > 0) {
    say("");
    say(formatted("%d runs failed (see above) and are left out of the figures.", failed_runs));
  }
  for (const std::string& line : out) std::printf("%s\n", line.c_str());
  return failed_runs > 0 ? 1 : 0;
}
