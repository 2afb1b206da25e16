// What the measured runs run against: the demo's foundation as `peers
// scenario` serves it (test/peers/demo-scenario.json), and the kinds of
// run, each a command with its environment.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/measurement.h"
#include "bench/options.h"
#include "test/support/process.h"

namespace bench {

/// The stand-ins, serving while the object lives, and what they printed.
struct Foundation {
  std::unique_ptr<testing_support::Background> process;
  std::map<std::string, std::string> printed;  // the stand-ins' ports and the scenario's values, by name
  std::string origin;                          // the dashboard's, https://HOST:PORT
  std::string api_origin;                      // the Cloud Controller's
  std::string bundle_file;                     // the system's bundle with the dashboard's CA appended
};

/// Starts the stand-ins; their answers, CAs and records go to the working
/// directory.
Foundation StartFoundation(const Options& options);

/// The kinds, in this order: the plugin's metadata and prepare, the two
/// floors, prepare and the libcurl floor with the bundle, and prepare on a
/// foundation with v2 off.
enum KindIndex { kMetadata, kPrepare, kEmpty, kCurl, kPrepareBundle, kCurlBundle, kPrepareV2Off };
std::vector<Kind> Kinds(const Options& options, const Foundation& foundation);

}  // namespace bench
