#include "bench/fixtures.h"

#include <sys/stat.h>

#include <exception>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bench/fail.h"
#include "test/support/files.h"

namespace bench {
namespace {

using testing_support::ReadFile;

// A file that could not be opened leaves the stream failed through the write, so the check after
// it catches that case too.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path);
}

// The reference points into the foundation's map, so it is good only while the foundation lives. A
// name that was not printed ends the driver here instead of yielding an empty port or key.
const std::string& printed(const Foundation& foundation, const std::string& name) {
  const auto found = foundation.printed.find(name);
  if (found == foundation.printed.end()) Fail("the stand-ins did not print " + name);
  return found->second;
}

// The stand-ins of a scenario (the demo's, or the one in `file`), serving
// from `dir`, and the words they printed.
std::unique_ptr<testing_support::Background> startScenario(const Options& options, const std::string& dir,
                                                           const std::string& file,
                                                           std::map<std::string, std::string>& printed) {
  std::vector<std::string> command = {options.peers, "scenario", "-dir", dir, "-host", options.host};
  if (!file.empty()) command.insert(command.end(), {"-file", file});
  std::unique_ptr<testing_support::Background> process;
  std::string line;
  try {
    process = std::make_unique<testing_support::Background>(command);
    line = process->ReadLine();
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
  std::istringstream words(line);
  // "dashboard=8443" becomes printed["dashboard"] = "8443". The split is at the first equals sign,
  // so a value may hold more of them, but no space. A word without one is skipped, and a repeated
  // name keeps its last value.
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos) printed[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return process;
}

// The foundation of the largest and the deepest responses: each of 4 MiB less
// the room the scenario's values take when they are put in.
nlohmann::json largeResponsesScenario() {
  // 4 << 20 is 4,194,304 bytes; less the room, the deepest body is 4,194,048 brackets.
  constexpr std::size_t kBound = 4 << 20;  // the most a response may have
  constexpr std::size_t kRoom = 256;
  const std::string other =
      R"({"guid":"other","name":"other","type":"managed","dashboard_url":"https://other.example/service-instances/)"
      R"(other","tags":[],"relationships":{"space":{"data":{"guid":"space"}},"service_plan":{"data":{"guid":"plan"}}})"
      R"(,"metadata":{"labels":{},"annotations":{}}},)";
  const std::string last =
      R"({"guid":"${guid}","name":"largest","type":"managed","dashboard_url":"${dashboard}/service-instances/${guid}",)"
      R"("relationships":{"space":{"data":{"guid":"large-space"}},"service_plan":{"data":{"guid":"plan"}}}}],)"
      R"("included":{"service_plans":[{"guid":"plan",)"
      R"("name":"standard","relationships":{"service_offering":{"data":{"guid":"offering"}}}}],)"
      R"("service_offerings":[{"guid":"offering","name":"postgresql"}]}})";
  std::string largest = R"({"pagination":{"total_results":0},"resources":[)";
  while (largest.size() + other.size() + last.size() + kRoom <= kBound) largest += other;
  // The loop stops when one more entry would not fit, so the finished body is at most kBound -
  // kRoom bytes and falls short of that by less than one entry. The instance asked for comes after
  // all the others.
  largest += last;
  const std::string token = "bearer large-responses-token";
  // nlohmann makes an object of a braced list whose elements are all pairs beginning with a
  // string. The backup value and the v3_responses names are used again in Kinds, as the expected
  // output and the instance names, so they must change together.
  return {
      {"values", {{"guid", "7c0e2a14-4f1b-4d8e-9a3c-5b6d7e8f9a01"}, {"backup", "large-response-backup"}}},
      {"dashboard",
       {{"routes",
         {{"/service-instances/${guid}", {{"status", 200}}},
          {"/v1/instances/${guid}/disaster-recovery/prepare",
           {{"status", 201}, {"body", R"({"backup_guid":"${backup}"})"}}}}}}},
      {"cloud_controller",
       {{"tokens", {token}},
        {"v3_responses",
         {{"largest", {{"status", 200}, {"body", largest}}},
          {"deepest", {{"status", 200}, {"body", std::string(kBound - kRoom, '[')}}}}}}},
      {"clis",
       {{"cli",
         {{"service_error", "Server error, status code: 404, error code: 0, message: "},
          {"api_endpoint", "${api}"},
          {"space", {{"Guid", "large-space"}, {"Name", "large"}}},
          {"token", token}}}}},
  };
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
  foundation.process = startScenario(options, options.work, "", foundation.printed);
  const std::string large = options.work + "/large-responses";
  // mkdir fails on a directory that already exists, so every benchmark needs a fresh working
  // directory.
  if (mkdir(large.c_str(), 0755) != 0) Fail("cannot make " + large);
  writeFile(large + "/scenario.json", largeResponsesScenario().dump());
  // Both sets print a port named cli, so the second set's words go to a map of their own and do
  // not overwrite the first's.
  foundation.large_responses = startScenario(options, large, large + "/scenario.json", foundation.large_printed);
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
  // The braces fill Kind's members by position, so they must follow the order in measurement.h.
  // expect_exit and every are not listed and keep their defaults, 0 and 1, unless set afterwards.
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
  // The order is the one curl_floor.c reads: GET address, POST address, token, body. It puts just
  // "Authorization: " before the token, so the token must bring its own scheme word.
  const std::vector<std::string> curl_floor = {options.curl_floor, dashboard_url, prepare_url, cli["token"],
                                               "{\"encryption_key\":\"" + key + "\"}"};
  const std::string& backup = printed(foundation, "backup");

  // The "bundle" configuration: the same prepare and floor with the
  // system's bundle, the dashboard's CA appended, in SSL_CERT_FILE. The
  // prepare on the v2-off foundation trusts the dashboard's and the API's CA.
  const testing_support::Environment bundle = runEnvironment(foundation.bundle_file);
  const std::string both_cas_file = work + "/both-cas.pem";
  writeFile(both_cas_file, ReadFile(work + "/ca.pem") + ReadFile(work + "/api-ca.pem"));
  const std::string large = work + "/large-responses";
  const std::string large_cas_file = large + "/both-cas.pem";
  writeFile(large_cas_file, ReadFile(large + "/ca.pem") + ReadFile(large + "/api-ca.pem"));
  // printed() searches the first set's words, so the second set's port is looked up here by hand.
  const auto large_response = [&](const std::string& name) {
    const auto found = foundation.large_printed.find("cli");
    if (found == foundation.large_printed.end()) Fail("the large responses' stand-ins did not print cli");
    return plugin(found->second, {"prepare-disaster-recovery", name, key});
  };
  Kind deepest = kind("plugin: v2 off, deepest response", large_response("deepest"), "exceeded max depth", "deepest",
                      runEnvironment(large_cas_file));
  // Refusing this response is the job: a run counts as good when it exits with 1 and its output
  // holds the text above, and an exit of 0 is recorded as a failure.
  deepest.expect_exit = 1;
  // 14 redirects of some 9,000 Set-Cookie lines each, as many as libcurl
  // takes (test/peers/cookie_flood.go): every value is a secret to learn.
  Kind flood = kind("plugin: prepare, cookie flood", plugin(cli_port, {"prepare-disaster-recovery", "flood", key}),
                    "cookie-flood-backup", "cookie-flood", environment);
  // With 2 warm-up and 30 counted rounds, Measure runs it in counted rounds 0, 10 and 20, so three
  // times in all.
  flood.every = 10;
  // The places in this list are the values of KindIndex, by which the report picks its rows, so a
  // new kind needs both changed together.
  return {
      kind("plugin: metadata", plugin(cli_port, {"SendMetadata"}), "", "metadata", environment),
      kind("plugin: prepare", plugin(cli_port, prepare), backup, "prepare", environment),
      kind("floor: empty static program", {options.empty}, "", "empty", environment),
      kind("floor: libcurl GET + POST", curl_floor, "", "curl", environment),
      kind("plugin: prepare, bundle", plugin(cli_port, prepare), backup, "prepare-bundle", bundle),
      kind("floor: libcurl, bundle", curl_floor, "", "curl-bundle", bundle),
      kind("plugin: prepare, v2 off", plugin(printed(foundation, "cli_v2_off"), prepare), backup, "prepare-v2-off",
           runEnvironment(both_cas_file)),
      kind("plugin: v2 off, largest response", large_response("largest"), "large-response-backup", "largest",
           runEnvironment(large_cas_file)),
      std::move(deepest),
      std::move(flood),
  };
}

}  // namespace bench
