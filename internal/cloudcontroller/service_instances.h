// The Cloud Controller's v3 API, for the one thing the plugin asks it: the
// service instance of a name in a space, with its plan and offering.
//
// The answer is turned into the record the CLI's own lookup gives, so that
// the commands go on the same way whichever lookup found the instance. The
// request goes through the process's HTTP client, outside its cookie jar,
// with no redirect followed and a bounded answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/cfplugin/models.h"
#include "platform/http/client.h"

namespace cloudcontroller {

/// The most body an answer may have: a page of one instance is a few KiB.
inline constexpr std::size_t kMaxAnswerBytes = 4 << 20;

/// The address that asks `api` for the instance called `name` among those
/// of the space and those shared into it, with its plan's and offering's
/// names; every query value percent-encoded.
std::string ServiceInstancesUrl(std::string_view api, std::string_view space_guid, std::string_view name);

/// Reads a 200 answer to that address into the instance's record: its
/// dashboard URL (empty when the broker gave none), and the names of its
/// plan and offering, linked by GUID through the included resources (empty
/// for a user-provided instance). Only a resource of exactly that name is
/// taken: none is InstanceNotFound, more than one an error naming them.
base::Result<cfplugin::ServiceModel> ReadServiceInstance(std::string_view body, std::string_view name);

/// The CLI's words for an instance the space does not have:
/// "Service instance NAME not found".
base::Error InstanceNotFound(std::string_view name);

/// The error for an answer that is not a 200: its status, and the first
/// error's title and detail where the body is a v3 error document.
base::Error AnswerError(const http::Response& response);

/// Asks the API at `api` for the instance, with the token as the whole
/// Authorization value; the certificate is checked if `verify_certificates`.
base::Result<cfplugin::ServiceModel> FindServiceInstance(std::string_view api, std::string_view space_guid,
                                                         std::string_view name, const std::string& token,
                                                         http::Client& client, bool verify_certificates);

}  // namespace cloudcontroller
