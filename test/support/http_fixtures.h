// Helpers for the tests of HTTP exchanges against the dashboard stand-in:
// the environment a client reads, a stand-in responding to the scenario's
// prepare and restore and trusted for the test, and the fields of the
// requests it recorded.
#pragma once

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/curl_client.h"
#include "test/support/peer_processes.h"
#include "test/support/scenario.h"

namespace testing_support {

/// The client the HTTP tests use: a fixed User-Agent, and `resolve` entries
/// (HOST:PORT:ADDRESS) if given.
inline http::CurlClient TestClient(std::vector<std::string> resolve = {}) {
  http::CurlClientOptions options;
  options.user_agent = "test-agent/1.0";
  options.resolve = std::move(resolve);
  return http::CurlClient(options);
}

/// Sets environment variables for the life of the object.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::map<std::string, std::string> variables) : variables_(std::move(variables)) {
    for (const auto& [name, value] : variables_) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : variables_) unsetenv(name.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::map<std::string, std::string> variables_;
};

/// A test with a dashboard stand-in whose CA the clients it makes trust,
/// serving the scenario's routes unless given others: the fetch of
/// "/service-instances/abc" (with two cookies), a prepare and a restore.
class DashboardTest : public ::testing::Test {
 protected:
  explicit DashboardTest(DashboardOptions options = {TestScenario().routes})
      : dashboard_(std::move(options)), trust_({{"SSL_CERT_FILE", dashboard_.CaFile()}}) {}

  FakeDashboard dashboard_;
  ScopedEnvironment trust_;
};

/// The header names a recorded request arrived with, Host aside.
inline std::set<std::string> HeaderNames(const nlohmann::json& request) {
  std::set<std::string> names;
  for (const auto& [name, values] : request["headers"].items()) names.insert(name);
  return names;
}

/// A recorded request's values of a header, joined by "|"; "<none>" when
/// it had none.
inline std::string Header(const nlohmann::json& request, const std::string& name) {
  const nlohmann::json& headers = request["headers"];
  if (!headers.contains(name)) return "<none>";
  std::string joined;
  for (const nlohmann::json& value : headers[name]) joined += (joined.empty() ? "" : "|") + value.get<std::string>();
  return joined;
}

}  // namespace testing_support
