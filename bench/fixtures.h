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
  // A foundation of its own with v2 off, whose Cloud Controller responds to the
  // instance "largest" and the instance "deepest" with 4 MiB, the most the
  // plugin reads: thousands of other instances before the one asked for,
  // and nothing but "[".
  std::unique_ptr<testing_support::Background> large_responses;
  std::map<std::string, std::string> large_printed;
  std::string origin;       // the dashboard's, https://HOST:PORT
  std::string api_origin;   // the Cloud Controller's
  std::string bundle_file;  // the system's bundle with the dashboard's CA appended
};

/// Starts the stand-ins; their answers, CAs and records go to the working
/// directory.
Foundation StartFoundation(const Options& options);

/// The kinds, in this order: the plugin's metadata and prepare, the two
/// floors, prepare and the libcurl floor with the bundle, prepare on a
/// foundation with v2 off, and there with the largest and the deepest
/// response (which fails, as it must), and a prepare whose dashboard floods
/// the cookie fetch.
enum KindIndex {
  kMetadata,
  kPrepare,
  kEmpty,
  kCurl,
  kPrepareBundle,
  kCurlBundle,
  kPrepareV2Off,
  kLargestResponse,
  kDeepestResponse,
  kCookieFlood
};
std::vector<Kind> Kinds(const Options& options, const Foundation& foundation);

}  // namespace bench
