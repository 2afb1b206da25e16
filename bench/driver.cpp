// The benchmark's driver: starts the stand-ins of the demo's foundation,
// runs the plugin's two commands and the two floor programs interleaved
// through bench-launch, reads from the stand-ins' records what each run
// did, and prints the figures as tables. See bench/README.md.
//
// It reports; it never fails on a figure. It exits non-zero only when a run
// did not do its job (a command failed), or the set-up itself failed.
#include "bench/fixtures.h"
#include "bench/measurement.h"
#include "bench/options.h"
#include "bench/report.h"

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  // Before the stand-ins start, so that they run in the same class as the
  // measured runs.
  const std::string scheduling = bench::EnterRealtime(options.realtime);
  bench::Foundation foundation = bench::StartFoundation(options);
  std::vector<bench::Kind> kinds = bench::Kinds(options, foundation);
  const bench::Measurement measurement = bench::Measure(options, kinds);
  foundation.process.reset();
  foundation.large_responses.reset();
  bench::Report(options, foundation, scheduling, kinds, measurement);
  return measurement.failed_runs > 0 ? 1 : 0;
}
