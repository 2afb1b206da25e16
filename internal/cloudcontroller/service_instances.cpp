#include "internal/cloudcontroller/service_instances.h"

#include <utility>

#include "internal/cloudcontroller/response.h"
#include "platform/http/url.h"

namespace cloudcontroller {
namespace {

constexpr long kHttpOk = 200;

// The address of the API's list of service instances.
std::string instancesPath(std::string_view api) {
  while (api.ends_with('/')) api.remove_suffix(1);
  return std::string(api) + "/v3/service_instances";
}

// The response's body to a GET of `url`, made as every request of the lookup
// is: with the token, outside the dashboard's cookie jar, no redirect
// followed, the body bounded; an error for any status but 200.
base::Result<std::string> get(const InstanceQuery& query, std::string url, std::string_view lookup,
                              http::Client& client) {
  http::Request request{"GET", std::move(url), {}, {}};
  request.headers.Set("Authorization", std::string(query.token));
  request.headers.Set("Accept", "application/json");
  request.verify_certificates = query.verify_certificates;
  // The API is not the dashboard: none of the dashboard's cookies go to it,
  // and none of its own reach the dashboard.
  request.use_cookie_jar = false;
  request.follow_redirects = false;
  request.max_response_body = kMaxResponseBytes;
  http::Outcome outcome = client.Do(std::move(request));
  if (outcome.error) return *std::move(outcome.error);
  if (outcome.response->status != kHttpOk) return ResponseError(*outcome.response, lookup);
  return std::move(outcome.response->body);
}

}  // namespace

std::string ServiceInstancesUrl(std::string_view api, std::string_view space_guid, std::string_view name) {
  // space_guids matches the space's own instances and those shared into it;
  // without it, a same-named instance of another space could answer.
  const std::pair<std::string_view, std::string_view> query[] = {
      {"names", name},
      {"space_guids", space_guid},
      {"fields[service_plan]", "guid,name,relationships.service_offering"},
      {"fields[service_plan.service_offering]", "guid,name"},
      {"per_page", "1"},
  };
  std::string url = instancesPath(api);
  char separator = '?';
  for (const auto& [key, value] : query) {
    url += separator + http::QueryEscape(key) + "=" + http::QueryEscape(value);
    separator = '&';
  }
  return url;
}

std::string SharedSpacesUrl(std::string_view api, std::string_view guid) {
  // Escaped as a query value is, the GUID stays one segment of the path.
  return instancesPath(api) + "/" + http::QueryEscape(guid) + "/relationships/shared_spaces";
}

base::Result<cfplugin::ServiceModel> FindServiceInstance(const InstanceQuery& query, http::Client& client) {
  // The API reads `names` as a comma-separated list: such a name would be
  // looked up as two.
  if (query.name.find(',') != std::string_view::npos)
    return base::Error("Service instance name \"" + std::string(query.name) +
                       "\" holds a comma, which the Cloud Controller's v3 API cannot look up");
  TRY_ASSIGN(const std::string page,
             get(query, ServiceInstancesUrl(query.api, query.space_guid, query.name), kInstanceLookup, client));
  TRY_ASSIGN(ListedInstance listed, ReadServiceInstance(page, query.name));
  if (!listed.space_guid.empty() && listed.space_guid == query.space_guid) return std::move(listed.record);
  // Of another space: one shared into this one, or one an API that does not
  // honour its filter lists. Only the instance's own spaces tell which.
  const std::string& guid = listed.record.Guid;
  if (guid.empty()) return InstanceNotFound(query.name);
  TRY_ASSIGN(const std::string spaces, get(query, SharedSpacesUrl(query.api, guid),
                                           "the shared spaces lookup of service instance " + guid, client));
  TRY_ASSIGN(const bool shared, ListsSpace(spaces, guid, query.space_guid));
  if (!shared) return InstanceNotFound(query.name);
  return std::move(listed.record);
}

}  // namespace cloudcontroller
