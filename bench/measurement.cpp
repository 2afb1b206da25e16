#include "bench/measurement.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/fail.h"
#include "test/support/files.h"

namespace bench {
namespace {

using testing_support::ReadFile;

// A record file of a stand-in, read as it grows: one JSON object per line,
// an event.
class Record {
 public:
  explicit Record(std::string path) : path_(std::move(path)) {}

  // The events appended since the last call.
  std::vector<nlohmann::json> NewEvents() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(offset_);
    std::vector<nlohmann::json> events;
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // an unfinished line: read it next time
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      events.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return events;
  }

 private:
  std::string path_;
  std::streamoff offset_ = 0;
};

// The events with the member `key` (with the string `value`, if one is given).
int countEvents(const std::vector<nlohmann::json>& events, const std::string& key, const std::string& value = {}) {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const nlohmann::json& event) {
    if (!event.is_object() || !event.contains(key)) return false;
    return value.empty() || event[key] == value;
  }));
}

std::string describe(int status) {
  if (status < 0) return "could not be started";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// Runs the command once under bench-launch, its output in the kind's file.
Run runOnce(const Options& options, const Kind& kind) {
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) Fail("pipe: " + std::string(std::strerror(errno)));
  const int output = open(kind.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || input < 0) Fail("cannot open the run's output or /dev/null");
  std::vector<std::string> words{options.launcher};
  words.insert(words.end(), kind.command.begin(), kind.command.end());
  pid_t pid = -1;
  try {
    pid = testing_support::Start(words, kind.environment, {{0, input}, {1, output}, {2, output}, {3, result[1]}});
  } catch (const std::exception& failure) {
    Fail(failure.what());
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kind.expect_exit) {
    run.failure = describe(status);
  } else if (!kind.expect_output.empty() && ReadFile(kind.output_path).find(kind.expect_output) == std::string::npos) {
    run.failure = "its output lacks \"" + kind.expect_output + "\"";
  } else {
    run.ok = true;
  }
  return run;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

// The processes block on I/O and exit, and the kernel's real-time
// throttling bounds them anyway; in the real-time class, builds or other
// work sharing the cores do not hold up a woken process until the next
// scheduler tick.
std::string EnterRealtime(bool wanted) {
  if (!wanted) return "normal (--no-realtime)";
  const sched_param param{.sched_priority = 1};
  if (sched_setscheduler(0, SCHED_FIFO, &param) == 0) return "SCHED_FIFO 1 for the stand-ins and every run";
  return std::string("normal (SCHED_FIFO refused: ") + std::strerror(errno) +
         "; other work on the machine shows in the figures)";
}

Measurement Measure(const Options& options, std::vector<Kind>& kinds) {
  Record cli_record(options.work + "/cli.jsonl");
  Record dashboard_record(options.work + "/dashboard.jsonl");
  Record api_record(options.work + "/cloud-controller.jsonl");
  Measurement measurement;
  measurement.load_before = loadAverage();
  const auto started = std::chrono::steady_clock::now();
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
      if (kind.every > 1 && (round < options.warmup || (round - options.warmup) % kind.every != 0)) continue;
      Run run = runOnce(options, kind);
      // Let the stand-ins finish with the closed connections before the
      // next run; every event of this run was recorded before it got its
      // answers, so before it ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::vector<nlohmann::json> cli_events = cli_record.NewEvents();
      const std::vector<nlohmann::json> dashboard_events = dashboard_record.NewEvents();
      run.counts[kCliConnections] = countEvents(cli_events, "event", "accept");
      run.counts[kCliCalls] = countEvents(cli_events, "method");
      run.counts[kDashboardConnections] = countEvents(dashboard_events, "event", "connection");
      run.counts[kHandshakes] = countEvents(dashboard_events, "event", "handshake");
      run.counts[kRequests] = countEvents(dashboard_events, "method");
      if (!run.ok) {
        ++measurement.failed_runs;
        if (kind.failures++ == 0) kind.first_failure = run.failure + "; its output:\n" + ReadFile(kind.output_path);
        continue;
      }
      if (round >= options.warmup) kind.runs.push_back(run);
    }
  }
  measurement.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  measurement.load_after = loadAverage();
  measurement.api_requests = countEvents(api_record.NewEvents(), "method");
  return measurement;
}

}  // namespace bench
