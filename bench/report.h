// The figures as tables on standard output: per process, per command at
// the stand-ins, and the overheads beside their targets; the failed runs
// on standard error.
#pragma once

#include <string>
#include <vector>

#include "bench/fixtures.h"
#include "bench/measurement.h"
#include "bench/options.h"

namespace bench {

/// Prints the report; exits through Fail if a kind has no successful run.
void Report(const Options& options, const Foundation& foundation, const std::string& scheduling,
            const std::vector<Kind>& kinds, const Measurement& measurement);

}  // namespace bench
