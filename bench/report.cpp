/*
 * Turns the measured runs into the printed tables: a header, the costs per process, the counts per
 * command, and the overheads against their targets. Report first makes sure that every kind has a
 * successful run, which the statistics helpers rely on. The say functions then append lines to one
 * list, which goes to standard output when it is complete. Kinds are looked up by KindIndex, so
 * they must keep the order in which Kinds returns them. A missed target changes its mark in the
 * table, not the exit status.
 */
#include "bench/report.h"

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bench/fail.h"

namespace bench {
namespace {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  // Text beyond 511 characters is cut, so lines that hold paths are joined with + instead, as in
  // sayHeader.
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
  // The commas go in from the right, so the positions still to come do not shift: 1234567 takes
  // one at 4, then one at 1. The sign stays off until the end so that it is not counted as a
  // digit.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return value < 0 ? "-" + digits : digits;
}

long long fileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) Fail(path + ": " + std::strerror(errno));
  return info.st_size;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  // Nearest rank.
  std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
  // 30 values at 0.9 give 27.999999, cut to rank 27; 25 values give 23.499999, so rank 23. The
  // clamp keeps the rank within the list, which must not be empty.
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: 1, 2, 3, 4 gives 2.5. With no values the index
  // would fall outside the list, so callers must pass at least one.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// kind.runs holds the successful runs after the warm-up, so failed and warm-up runs are already
// left out of every figure.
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

std::string rangeString(std::pair<int, int> range) {
  return range.first == range.second ? std::to_string(range.first)
                                     : std::to_string(range.first) + "-" + std::to_string(range.second);
}

// Each mark is three bytes of UTF-8 but one character wide, and printf pads by bytes, so it
// belongs in the last column, which has no width.
std::string mark(bool met) { return met ? "\xE2\x9C\x93" : "\xE2\x9C\x97"; }  // check mark, ballot x

using Lines = std::vector<std::string>;

void sayHeader(Lines& out, const Options& options, const Foundation& foundation, const std::string& scheduling,
               const Measurement& measurement) {
  const auto say = [&out](const std::string& line) { out.push_back(line); };
  // The kinds and the flood's one round in ten are written out by hand here, so a change to the
  // list in Kinds or to the flood's `every` needs one in this text.
  say("Plugin benchmark: " + std::to_string(options.rounds) + " counted rounds (after " +
      std::to_string(options.warmup) +
      " warm-up), each running metadata, prepare and both floors once, and prepare and the libcurl floor with the"
      " bundle, and prepare on a foundation with v2 off, there also with the largest and the deepest response, in"
      " shuffled order; a prepare against a cookie flood in one round of ten");
  say("plugin:     " + options.plugin);
  say("dashboard:  " + foundation.origin + " (Go HTTPS stand-in, TLS, keep-alive; SSL_CERT_FILE = its CA)");
  say("v2 off:     the CLI's lookup fails as on a foundation without v2; the plugin asks a Go HTTPS stand-in"
      " of the Cloud Controller's v3 API at " +
      foundation.api_origin + " (SSL_CERT_FILE = both CAs)");
  say("large:      a v2-off foundation of its own whose API responds with 4 MiB, the most the plugin reads:"
      " thousands of other instances before the one asked for (largest), or nothing but \"[\" (deepest)");
  say("flood:      the dashboard responds to the cookie fetch with 14 redirects of some 9,500 Set-Cookie lines"
      " each, just under libcurl's 300 KiB head bound");
  say("bundle:     SSL_CERT_FILE = " + options.system_bundle + " with the dashboard's CA appended (" +
      grouped(fileSize(foundation.bundle_file)) + " B)");
  say(formatted("machine:    %ld CPUs online; load average %s before, %s after; %.1f s of runs",
                sysconf(_SC_NPROCESSORS_ONLN), measurement.load_before.c_str(), measurement.load_after.c_str(),
                measurement.seconds));
  say("scheduling: " + scheduling);
  say("");
}

void sayRunTable(Lines& out, const std::vector<Kind>& kinds) {
  const auto say = [&out](const std::string& line) { out.push_back(line); };
  say("Per process: wall time from spawn to reaped, CPU time (user + system), peak RSS (ru_maxrss)");
  // The 35 columns of the wall time heading span the four figures under it: four of 8 and three
  // spaces between.
  say(formatted("  %-30s %-35s   %8s   %s", "", "---------- wall time, ms ----------", " CPU, ms",
                "----- RSS, KB -----"));
  say(formatted("  %-30s %8s %8s %8s %8s   %8s   %9s %9s", "", "median", "p90", "min", "max", "median", "peak",
                "median"));
  for (const Kind& kind : kinds) {
    const std::vector<double> times = wallTimes(kind);
    // With three runs, as the flood has by default, the p90 rank is 3, so p90 equals the maximum.
    say(formatted("  %-30s %8.3f %8.3f %8.3f %8.3f   %8.3f   %9s %9s", kind.label.c_str(), median(times),
                  percentile(times, 0.9), *std::min_element(times.begin(), times.end()),
                  *std::max_element(times.begin(), times.end()), median(cpuTimes(kind)), grouped(peakRss(kind)).c_str(),
                  grouped(static_cast<long long>(medianRss(kind))).c_str()));
  }
  say("");
}

void sayCountTable(Lines& out, const std::vector<Kind>& kinds) {
  const auto say = [&out](const std::string& line) { out.push_back(line); };
  say("Per command, from the stand-ins' records (min-max over the counted runs)");
  say(formatted("  %-30s %10s %10s %11s %11s %9s", "", "CLI port", "RPC calls", "dashboard", "TLS", "HTTP"));
  say(formatted("  %-30s %10s %10s %11s %11s %9s", "", "conns", "", "conns", "handshakes", "requests"));
  // The skip below compares addresses, which works because a vector's elements lie in order in
  // memory and the loop takes them by reference. From kLargestResponse on it leaves out the two
  // large responses and the flood as well.
  for (const Kind& kind : kinds) {
    // The empty floor talks to no one; the large responses' stand-ins keep
    // records of their own.
    if (&kind == &kinds[kEmpty] || &kind >= &kinds[kLargestResponse]) continue;
    say(formatted(
        "  %-30s %10s %10s %11s %11s %9s", kind.label.c_str(), rangeString(countRange(kind, kCliConnections)).c_str(),
        rangeString(countRange(kind, kCliCalls)).c_str(), rangeString(countRange(kind, kDashboardConnections)).c_str(),
        rangeString(countRange(kind, kHandshakes)).c_str(), rangeString(countRange(kind, kRequests)).c_str()));
  }
  say("");
}

void sayTargets(Lines& out, const Options& options, const std::vector<Kind>& kinds, const Measurement& measurement) {
  const auto say = [&out](const std::string& line) { out.push_back(line); };
  const long long built_size = fileSize(options.plugin);
  // The stripped copy is measured for its size alone; the timed runs use options.plugin.
  const long long stripped_size = fileSize(options.stripped);
  const double metadata_over = median(wallTimes(kinds[kMetadata])) - median(wallTimes(kinds[kEmpty]));
  const double prepare_over = median(wallTimes(kinds[kPrepare])) - median(wallTimes(kinds[kCurl]));
  const auto min_of = [&](int k) {
    const std::vector<double> times = wallTimes(kinds[static_cast<std::size_t>(k)]);
    return *std::min_element(times.begin(), times.end());
  };
  constexpr double kMegabyte = 1e6;  // decimal: 5 MB = 5,000,000 bytes
  const auto rss_met = [&](int k) {
    // RSS comes in units of 1,024 bytes: 4,882 KB is 4,999,168 bytes and passes, 4,883 KB is
    // 5,000,192 and does not.
    return static_cast<double>(peakRss(kinds[static_cast<std::size_t>(k)])) * 1024 < 5 * kMegabyte;
  };
  const auto prepare_counts = [&](Count count) { return countRange(kinds[kPrepare], count); };
  // Both ends of the range must be 1, so a single run with a count of 0 or 2 misses the target.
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
  // The comparison uses the unrounded value: 1.0004 shows as +1.000 ms and still misses. There is
  // no lower bound, so a negative overhead meets the target.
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
  // Both sides run the same command and differ in SSL_CERT_FILE: the system's bundle with the
  // dashboard's CA, against that CA alone, which the labels call the directory. The difference is
  // what the larger file costs.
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
  // The API record covers the warm-up rounds too, so they belong in the divisor: 64 requests over
  // 2 + 30 rounds would show as 2.00.
  note("  (API requests per run)",
       formatted("%.2f", static_cast<double>(measurement.api_requests) / (options.warmup + options.rounds)));
  target("peak RSS, metadata", grouped(peakRss(kinds[kMetadata])) + " KB", "under 5 MB", rss_met(kMetadata));
  target("peak RSS, prepare", grouped(peakRss(kinds[kPrepare])) + " KB", "under 5 MB", rss_met(kPrepare));
  // Half a decimal megabyte is 500,000 bytes, so 488 KB more passes (499,712 bytes) and 489 KB
  // does not (500,736).
  const long bundle_rss_over = peakRss(kinds[kPrepareBundle]) - peakRss(kinds[kPrepare]);
  target("peak RSS, prepare, bundle above directory", formatted("%+ld KB", bundle_rss_over), "at most 0.5 MB",
         static_cast<double>(bundle_rss_over) * 1024 <= 0.5 * kMegabyte);
  for (const int k : {kLargestResponse, kDeepestResponse}) {
    // The v2-off prepare also asks the API but gets no such large response, so the difference
    // shows what the response costs in memory. Both peaks are in KB, which makes 8 * 1024 the 8
    // MiB of the target.
    const long over = peakRss(kinds[static_cast<std::size_t>(k)]) - peakRss(kinds[kPrepareV2Off]);
    const std::string response = k == kLargestResponse ? "largest" : "deepest";
    target("peak RSS, " + response + " response above v2 off", formatted("%+ld KB", over), "at most 8 MiB",
           over <= 8 * 1024);
  }
  const double flood_cpu = median(cpuTimes(kinds[kCookieFlood]));
  target("CPU, prepare against a cookie flood (median)", formatted("%.1f ms", flood_cpu), "within 3.5 s",
         flood_cpu <= 3500);
  note("  (CPU, plain prepare, median)", formatted("%.3f ms", median(cpuTimes(kinds[kPrepare]))));
  // Few runs stand behind the flood's median, so their number is shown with it: 3 for the default
  // 30 rounds.
  note("  (runs)", std::to_string(kinds[kCookieFlood].runs.size()));
  target("TCP connections to the dashboard per prepare", rangeString(prepare_counts(kDashboardConnections)), "1",
         exactly_one(kDashboardConnections));
  target("TLS handshakes per prepare", rangeString(prepare_counts(kHandshakes)), "1", exactly_one(kHandshakes));
  // The most in one run, metadata / prepare: each must have made one at least.
  target("connections to the CLI's port per command",
         std::to_string(metadata_cli) + " / " + std::to_string(prepare_cli), "at most 2",
         metadata_cli <= 2 && prepare_cli <= 2 && countRange(kinds[kMetadata], kCliConnections).first >= 1 &&
             prepare_counts(kCliConnections).first >= 1);
  target("binary size, stripped", grouped(stripped_size) + " B", "under 6 MB",
         static_cast<double>(stripped_size) < 6 * kMegabyte);
  note("binary size, as built", grouped(built_size) + " B");
  if (measurement.failed_runs > 0) {
    say("");
    // The number includes failed warm-up runs, because Measure counts a failure before it looks at
    // the round. The messages meant by "above" are those Report wrote to standard error.
    say(formatted("%d runs failed (see above) and are left out of the figures.", measurement.failed_runs));
  }
}

}  // namespace

void Report(const Options& options, const Foundation& foundation, const std::string& scheduling,
            const std::vector<Kind>& kinds, const Measurement& measurement) {
  // The failures go out before the check that follows, so that when a kind has no successful run,
  // its first failure has already been shown.
  for (const Kind& kind : kinds) {
    if (kind.failures == 0) continue;
    std::fprintf(stderr, "%s: %d failed runs; the first: %s\n", kind.label.c_str(), kind.failures,
                 kind.first_failure.c_str());
  }
  // The medians, minimums and count ranges below all need at least one run, so a kind without any
  // ends the driver here.
  for (const Kind& kind : kinds)
    if (kind.runs.empty()) Fail(kind.label + ": no run succeeded, no figures");

  // The lines are gathered before any is printed, so a failure on the way, such as a file whose
  // size cannot be read, leaves standard output empty rather than with half a table.
  Lines out;
  sayHeader(out, options, foundation, scheduling, measurement);
  sayRunTable(out, kinds);
  sayCountTable(out, kinds);
  sayTargets(out, options, kinds, measurement);
  for (const std::string& line : out) std::printf("%s\n", line.c_str());
}

}  // namespace bench
