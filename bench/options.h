// The driver's command line (scripts/bench.sh writes it).
#pragma once

#include <string>

namespace bench {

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

/// Reads the command line; on a mistake prints the usage and exits.
Options ParseOptions(int argc, char** argv);

}  // namespace bench
