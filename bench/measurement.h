// The measured runs: each kind of run once a round, under bench-launch,
// and what each run did at the stand-ins, from their records.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bench/options.h"
#include "test/support/process.h"

namespace bench {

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
  testing_support::Environment environment;
  std::vector<Run> runs;  // the counted ones
  int failures = 0;
  std::string first_failure;
  int expect_exit = 0;  // the exit status of a run that did its job
  // Runs of seconds run only in every `every`th counted round, the first
  // among them, and in no warm-up round.
  int every = 1;
};

struct Measurement {
  double seconds = 0;  // of all the runs
  std::string load_before;
  std::string load_after;
  int failed_runs = 0;
  int api_requests = 0;  // at the Cloud Controller stand-in, over all the runs
};

/// Puts the driver, and so everything it starts, in the lowest real-time
/// class if `wanted`; says which scheduling the runs have.
std::string EnterRealtime(bool wanted);

/// Runs every kind once a round, warm-up rounds first, reading the
/// stand-ins' records in the working directory after each run.
Measurement Measure(const Options& options, std::vector<Kind>& kinds);

}  // namespace bench
