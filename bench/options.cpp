/*
 * Turns the command line into an Options value and refuses one that cannot be used: the usage, or
 * a message from Fail, goes to standard error and the driver exits with status 2.
 */
#include "bench/options.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/fail.h"

namespace bench {
namespace {

[[noreturn]] void usage() {
  std::fputs(
      "usage: bench-driver --plugin FILE --stripped FILE --peers FILE --launcher FILE --empty FILE\n"
      "                    --curl-floor FILE --system-bundle FILE --work DIR [--rounds N] [--warmup N]\n"
      "                    [--host NAME] [--no-realtime]\n",
      stderr);
  std::exit(2);
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // This flag takes no value, so it is handled before the code below takes the next argument as
    // one.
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
  // The options not checked here have defaults in options.h. A name given with an empty value
  // counts as missing.
  if (options.plugin.empty() || options.stripped.empty() || options.peers.empty() || options.launcher.empty() ||
      options.empty.empty() || options.curl_floor.empty() || options.work.empty() || options.system_bundle.empty())
    usage();
  // atoi gives 0 for text that does not start with a number, so "--rounds abc" is refused here.
  // The report needs a counted run of every kind.
  if (options.rounds < 1 || options.warmup < 0) Fail("--rounds must be at least 1, --warmup at least 0");
  return options;
}

}  // namespace bench
