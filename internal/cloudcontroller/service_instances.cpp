#include "internal/cloudcontroller/service_instances.h"

#include <utility>

#include "internal/cloudcontroller/answer.h"
#include "platform/http/url.h"

namespace cloudcontroller {
namespace {

constexpr long kHttpOk = 200;

}  // namespace

std::string ServiceInstancesUrl(std::string_view api, std::string_view space_guid, std::string_view name) {
  while (api.ends_with('/')) api.remove_suffix(1);
  // space_guids matches the space's own instances and those shared into it;
  // without it, a same-named instance of another space could answer.
  const std::pair<std::string_view, std::string_view> query[] = {
      {"names", name},
      {"space_guids", space_guid},
      {"fields[service_plan]", "guid,name,relationships.service_offering"},
      {"fields[service_plan.service_offering]", "guid,name"},
      {"per_page", "1"},
  };
  std::string url = std::string(api) + "/v3/service_instances";
  char separator = '?';
  for (const auto& [key, value] : query) {
    url += separator + http::QueryEscape(key) + "=" + http::QueryEscape(value);
    separator = '&';
  }
  return url;
}

base::Result<cfplugin::ServiceModel> FindServiceInstance(const InstanceQuery& query, http::Client& client) {
  // The API reads `names` as a comma-separated list: such a name would be
  // looked up as two.
  if (query.name.find(',') != std::string_view::npos)
    return base::Error("Service instance name \"" + std::string(query.name) +
                       "\" holds a comma, which the Cloud Controller's v3 API cannot look up");
  http::Request request{"GET", ServiceInstancesUrl(query.api, query.space_guid, query.name), {}, {}};
  request.headers.Set("Authorization", std::string(query.token));
  request.headers.Set("Accept", "application/json");
  request.verify_certificates = query.verify_certificates;
  // The API is not the dashboard: none of the dashboard's cookies go to it,
  // and none of its own reach the dashboard.
  request.use_cookie_jar = false;
  request.follow_redirects = false;
  request.max_response_body = kMaxAnswerBytes;
  http::Outcome outcome = client.Do(std::move(request));
  if (outcome.error) return *std::move(outcome.error);
  if (outcome.response->status != kHttpOk) return AnswerError(*outcome.response);
  return ReadServiceInstance(outcome.response->body, query.name);
}

}  // namespace cloudcontroller
