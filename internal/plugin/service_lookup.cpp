#include "internal/plugin/service_lookup.h"

#include <algorithm>
#include <array>

#include "internal/cloudcontroller/response.h"
#include "internal/cloudcontroller/service_instances.h"
#include "internal/plugin/memoising_cli.h"

namespace plugin {

bool MeansV2IsOff(const base::Error& lookup_error) {
  // The CLI's legacy client words a failed v2 request "Server error, status
  // code: N, error code: CODE, message: TEXT". A 404 with code 0 is the
  // router's plain-text refusal of every /v2 path (v2 switched off, the
  // default since cf-deployment v47); code 10000 is the Cloud Controller's
  // own "unknown request" (v2 removed from it). A 404 of any other code is
  // a v2 API that is there and responded.
  constexpr std::array<std::string_view, 2> kV2Gone = {
      "Server error, status code: 404, error code: 0,",
      "Server error, status code: 404, error code: 10000,",
  };
  return std::any_of(kV2Gone.begin(), kV2Gone.end(),
                     [&](std::string_view prefix) { return lookup_error.message().starts_with(prefix); });
}

base::Result<cfplugin::ServiceModel> FindService(cfplugin::CliConnection& cli, std::string_view name,
                                                 http::Client& client) {
  auto service = cli.GetService(name);
  // The CLI takes the first instance its API lists: one of another name is
  // not the instance asked for, and none is.
  if (service && service->Name != name) return cloudcontroller::InstanceNotFound(name);
  if (service || !MeansV2IsOff(service.error())) return service;

  TRY_ASSIGN(const std::string api, cli.ApiEndpoint());
  if (api.empty()) return base::Error("No API endpoint set. Use 'cf login' or 'cf api' to target an endpoint.");
  TRY_ASSIGN(const cfplugin::Space space, cli.GetCurrentSpace());
  if (space.SpaceFields.Guid.empty())
    return base::Error("No space targeted, use 'cf target -s SPACE' to target a space.");
  TRY_ASSIGN(const std::string token, cli.AccessToken());
  // The user's --skip-ssl-validation was given for the API itself.
  return cloudcontroller::FindServiceInstance({.api = api,
                                               .space_guid = space.SpaceFields.Guid,
                                               .name = name,
                                               .token = token,
                                               .verify_certificates = VerifyCertificates(cli)},
                                              client);
}

}  // namespace plugin
