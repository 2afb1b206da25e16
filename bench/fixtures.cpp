#include "bench/fixtures.h"

#include <exception>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bench/fail.h"
#include "test/support/files.h"

namespace bench {
namespace {

using testing_support::ReadFile;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path);
}

const std::string& printed(const Foundation& foundation, const std::string& name) {
  const auto found = foundation.printed.find(name);
  if (found == foundation.printed.end()) Fail("the stand-ins did not print " + name);
  return found->second;
}

// The environment of the measured runs: the driver's own, with `ca_file`
// as the trust store, no proxy and no tracing.
testing_support::Environment runEnvironment(const std::string& ca_file) {
  testing_support::Environment environment;
  for (const char* name : {"SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY",
                           "no_proxy", "ALL_PROXY", "all_proxy", "CF_TRACE"})
    environment[name] = std::nullopt;
  environment["SSL_CERT_FILE"] = ca_file;
  return environment;
}

}  // namespace

Foundation StartFoundation(const Options& options) {
  Foundation foundation;
  std::string line;
  try {
    foundation.process = std::make_unique<testing_support::Background>(
        std::vector<std::string>{options.peers, "scenario", "-dir", options.work, "-host", options.host});
    line = foundation.process->ReadLine();
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos) foundation.printed[word.substr(0, equals)] = word.substr(equals + 1);
  }
  foundation.origin = "https://" + options.host + ":" + printed(foundation, "dashboard");
  foundation.api_origin = "https://" + options.host + ":" + printed(foundation, "cloud_controller");
  foundation.bundle_file = options.work + "/bundle.pem";
  writeFile(foundation.bundle_file, ReadFile(options.system_bundle) + "\n" + ReadFile(options.work + "/ca.pem"));
  return foundation;
}

std::vector<Kind> Kinds(const Options& options, const Foundation& foundation) {
  const std::string& work = options.work;
  const std::string& key = printed(foundation, "key");
  const std::string& guid = printed(foundation, "guid");
  const nlohmann::json cli = nlohmann::json::parse(ReadFile(work + "/cli.json"));
  const std::string dashboard_url = cli["services"][printed(foundation, "instance")]["DashboardUrl"];
  const std::string prepare_url = foundation.origin + "/v1/instances/" + guid + "/disaster-recovery/prepare";
  const testing_support::Environment environment = runEnvironment(work + "/ca.pem");
  const auto kind = [&](std::string label, std::vector<std::string> command, std::string expect_output,
                        std::string output, const testing_support::Environment& with) {
    return Kind{
        std::move(label), std::move(command), std::move(expect_output), work + "/out-" + output, with, {}, 0, {}};
  };
  const std::string& cli_port = printed(foundation, "cli");
  const std::vector<std::string> prepare = {"prepare-disaster-recovery", printed(foundation, "instance"), key};
  const auto plugin = [&](const std::string& port, const std::vector<std::string>& args) {
    std::vector<std::string> command = {options.plugin, port};
    command.insert(command.end(), args.begin(), args.end());
    return command;
  };
  const std::vector<std::string> curl_floor = {options.curl_floor, dashboard_url, prepare_url, cli["token"],
                                               "{\"encryption_key\":\"" + key + "\"}"};
  const std::string& backup = printed(foundation, "backup");

  // The "bundle" configuration: the same prepare and floor with the
  // system's bundle, the dashboard's CA appended, in SSL_CERT_FILE. The
  // prepare on the v2-off foundation trusts the dashboard's and the API's CA.
  const testing_support::Environment bundle = runEnvironment(foundation.bundle_file);
  const std::string both_cas_file = work + "/both-cas.pem";
  writeFile(both_cas_file, ReadFile(work + "/ca.pem") + ReadFile(work + "/api-ca.pem"));
  return {
      kind("plugin: metadata", plugin(cli_port, {"SendMetadata"}), "", "metadata", environment),
      kind("plugin: prepare", plugin(cli_port, prepare), backup, "prepare", environment),
      kind("floor: empty static program", {options.empty}, "", "empty", environment),
      kind("floor: libcurl GET + POST", curl_floor, "", "curl", environment),
      kind("plugin: prepare, bundle", plugin(cli_port, prepare), backup, "prepare-bundle", bundle),
      kind("floor: libcurl, bundle", curl_floor, "", "curl-bundle", bundle),
      kind("plugin: prepare, v2 off", plugin(printed(foundation, "cli_v2_off"), prepare), backup, "prepare-v2-off",
           runEnvironment(both_cas_file)),
  };
}

}  // namespace bench
