// In-memory stand-ins for the CLI connection and the HTTP client, for the
// unit tests of the dashboard client and the plugin.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/cfplugin/cli_connection.h"
#include "platform/http/client.h"

namespace testing_support {

/// Answers the plugin's queries from fields; records the order of calls.
class InMemoryCli : public cfplugin::CliConnection {
 public:
  std::map<std::string, cfplugin::ServiceModel> services;
  /// The error every GetService gives instead, if set (a v2-off answer).
  std::optional<std::string> service_error;
  std::string api_endpoint = "https://api.example.com";
  cfplugin::Space space = {{"space-guid", "dev"}};
  std::string token = "bearer secret-token";
  std::optional<std::string> token_error;
  bool ssl_disabled = false;
  std::vector<std::string> calls;

  base::Result<cfplugin::ServiceModel> GetService(std::string_view name) override {
    calls.push_back("GetService " + std::string(name));
    if (service_error) return base::Error(*service_error);
    const auto found = services.find(std::string(name));
    if (found == services.end()) return base::Error("Service instance " + std::string(name) + " not found");
    return found->second;
  }
  base::Result<std::string> AccessToken() override {
    calls.push_back("AccessToken");
    if (token_error) return base::Error(*token_error);
    return token;
  }
  base::Result<bool> IsSSLDisabled() override {
    calls.push_back("IsSSLDisabled");
    return ssl_disabled;
  }
  base::Result<std::string> ApiEndpoint() override {
    calls.push_back("ApiEndpoint");
    return api_endpoint;
  }
  base::Result<cfplugin::Space> GetCurrentSpace() override {
    calls.push_back("GetCurrentSpace");
    return space;
  }
};

/// Responds to requests from a queue of outcomes, recording each request as
/// the client would send it.
class InMemoryHttp : public http::Client {
 public:
  std::deque<http::Outcome> outcomes;  // empty: 404
  std::vector<http::Request> requests;

  static http::Outcome Respond(long status, std::string body = {}, std::vector<http::Header> headers = {}) {
    http::Response response{status, {}, std::move(body)};
    for (http::Header& header : headers) response.headers.Add(header.name, std::move(header.value));
    return {std::move(response), std::nullopt};
  }

  http::Outcome Do(http::Request request) override {
    requests.push_back(std::move(request));
    if (outcomes.empty()) return Respond(404);
    http::Outcome next = std::move(outcomes.front());
    outcomes.pop_front();
    return next;
  }
};

}  // namespace testing_support
