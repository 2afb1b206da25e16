// The Cloud Controller's v3 API, for the one thing the plugin asks it: the
// service instance of a name in a space, its own or shared into it, with
// its plan and offering.
//
// The response is turned into the record the CLI's own lookup gives, so that
// the commands go on the same way whichever lookup found the instance. The
// requests go through the process's HTTP client, outside its cookie jar,
// with no redirect followed and a bounded response, the certificate verified
// unless the query says not to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/cfplugin/models.h"
#include "platform/http/client.h"

namespace cloudcontroller {

/// The most body a response may have: a page of one instance is a few KiB.
inline constexpr std::size_t kMaxResponseBytes = 4 << 20;

/// The address that asks `api` for the instance called `name` among those
/// of the space and those shared into it, with its plan's and offering's
/// names; every query value percent-encoded.
std::string ServiceInstancesUrl(std::string_view api, std::string_view space_guid, std::string_view name);

/// The address that asks `api` for the spaces the instance `guid` is
/// shared into.
std::string SharedSpacesUrl(std::string_view api, std::string_view guid);

/// What the lookup asks for, and with what.
struct InstanceQuery {
  std::string_view api;         // the API's address, as the CLI gives it
  std::string_view space_guid;  // the targeted space's
  std::string_view name;        // the instance's
  std::string_view token;       // the whole Authorization value
  bool verify_certificates = true;
};

/// Asks the API for the instance and reads the response (see response.h). An
/// instance the response gives another space than the query's is taken only
/// where a second request, for its shared spaces, lists the query's space;
/// otherwise it is InstanceNotFound.
base::Result<cfplugin::ServiceModel> FindServiceInstance(const InstanceQuery& query, http::Client& client);

}  // namespace cloudcontroller
