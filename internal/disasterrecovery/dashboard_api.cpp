#include "internal/disasterrecovery/dashboard_api.h"

#include "platform/http/url.h"
#include "platform/json/writer.h"

namespace disasterrecovery {
namespace {

constexpr long kHttpCreated = 201;

// A request to the dashboard with the user's token, its redirects followed
// by redirectPolicy.
http::Request dashboardRequest(std::string method, std::string url, const std::string& token,
                               bool verify_certificates) {
  http::Request request{std::move(method), std::move(url), {}, {}};
  request.headers.Set("Authorization", token);
  request.verify_certificates = verify_certificates;
  request.redirect_policy = redirectPolicy;
  return request;
}

// Fetches the dashboard's cookies and builds the POST to an endpoint below
// the instances API that carries them. The fetch only collects cookies:
// whatever went wrong with it, the request goes ahead with those there are.
http::Request fetchCookiesAndBuildPost(const std::string& dashboard_url, std::string_view endpoint,
                                       const std::string& token, http::Client& client, bool verify_certificates) {
  http::Request request =
      dashboardRequest("POST", InstancesBaseUrl(dashboard_url) + std::string(endpoint), token, verify_certificates);
  for (const http::Cookie& cookie : getCookies(dashboard_url, token, client, verify_certificates))
    request.AddCookie(cookie);
  return request;
}

// Sends the request and returns the body of its response if that is 201.
base::Result<std::string> sendExpectingCreated(http::Request request, http::Client& client) {
  http::Outcome outcome = client.Do(std::move(request));
  if (outcome.error) return *std::move(outcome.error);
  if (outcome.response->status != kHttpCreated)
    return base::Error("Status Code " + std::to_string(outcome.response->status));
  return std::move(outcome.response->body);
}

}  // namespace

std::string InstancesBaseUrl(std::string_view dashboard_url) {
  constexpr std::string_view kFrom = "service-instances";
  constexpr std::string_view kTo = "v1/instances";
  std::string base;
  for (std::size_t at = 0;;) {
    const std::size_t found = dashboard_url.find(kFrom, at);
    if (found == std::string_view::npos) return base.append(dashboard_url.substr(at));
    base.append(dashboard_url.substr(at, found - at)).append(kTo);
    at = found + kFrom.size();
  }
}

base::Status redirectPolicy(http::Request& next, std::span<const http::Request> via) {
  if (via.size() >= kMaxRedirectChain)
    return base::Error("stopped after " + std::to_string(kMaxRedirectChain) + " redirects");
  if (http::SameHost(next.url, via.front().url)) {
    for (const http::Header& header : via.front().headers.all())
      if (!http::IsCredentialHeader(header.name)) next.headers.Set(header.name, header.value);
  }
  return {};
}

std::vector<http::Cookie> getCookies(const std::string& dashboard_url, const std::string& token, http::Client& client,
                                     bool verify_certificates) {
  http::Request fetch = dashboardRequest("GET", dashboard_url, token, verify_certificates);
  fetch.discard_response_body = true;
  const http::Outcome outcome = client.Do(std::move(fetch));
  return outcome.response ? outcome.response->Cookies() : std::vector<http::Cookie>{};
}

base::Result<std::string> PrepareDisasterRecovery(const std::string& dashboard_url, const std::string& token,
                                                  const std::string& encryption_key, http::Client& client,
                                                  bool verify_certificates) {
  http::Request request =
      fetchCookiesAndBuildPost(dashboard_url, "/disaster-recovery/prepare", token, client, verify_certificates);
  request.body = http::JsonBody(json::CompactObject({{"encryption_key", encryption_key}}));
  return sendExpectingCreated(std::move(request), client);
}

base::Result<std::string> RestoreDisasterRecovery(const std::string& dashboard_url, const std::string& token,
                                                  const std::string& backup_guid, const std::string& encryption_key,
                                                  http::Client& client, bool verify_certificates) {
  http::Request request =
      fetchCookiesAndBuildPost(dashboard_url, "/disaster-recovery/perform", token, client, verify_certificates);
  request.headers.Set("Content-Type", "application/json");
  request.body =
      http::JsonBody(json::CompactObject({{"backup_guid", backup_guid}, {"encryption_key", encryption_key}}));
  return sendExpectingCreated(std::move(request), client);
}

}  // namespace disasterrecovery
