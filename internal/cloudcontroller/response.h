// Reading the v3 API's responses to the service instance lookup: a page of
// service instances with their included plans and offerings, an
// instance's list of the spaces it is shared into, and error documents.
//
// Responses are read as the CLI's own reader reads them, members matched
// without regard to case, bytes that are not UTF-8 read as U+FFFD, a key
// given more than once read at each occurrence in order (an object given
// again adds to the first, a later null leaves a string as it was), and a
// member that is not a string told in the words of Go's decoder for records
// of strings: "json: cannot unmarshal number into Go struct field
// ServiceInstance.resources.dashboard_url of type string". Unlike Go's
// decoder, only the members the lookup reads are checked (every resource's
// name, every included entry's GUID; the rest of the one taken, and of its
// plan and offering), and a page
// that is not an object or lists no resources is an error of its own. An
// response is read where it lies, so that one of any size within the bound
// costs little more than itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/cfplugin/models.h"
#include "platform/http/message.h"

namespace cloudcontroller {

/// An instance as a list shows it: its record, and the GUID of the space
/// it belongs to (empty where the response gives none).
struct ListedInstance {
  cfplugin::ServiceModel record;
  std::string space_guid;
};

/// Reads a 200 response into the instance's record: its dashboard URL (empty
/// when the broker gave none), and the names of its plan and offering,
/// linked by GUID through the included resources (empty for a
/// user-provided instance). Only a resource of exactly that name is taken:
/// none is InstanceNotFound, more than one an error naming them.
base::Result<ListedInstance> ReadServiceInstance(std::string_view body, std::string_view name);

/// Reads a 200 response to the shared spaces lookup of the instance `guid`:
/// whether it lists the space `space_guid`. A response that is no list of
/// spaces is an error.
base::Result<bool> ListsSpace(std::string_view body, std::string_view guid, std::string_view space_guid);

/// The CLI's words for an instance the space does not have:
/// "Service instance NAME not found".
base::Error InstanceNotFound(std::string_view name);

/// What the list request is, in the words of errors about its response.
inline constexpr std::string_view kInstanceLookup = "the service instance lookup";

/// The error for a response to `lookup` that is not a 200: its status, and
/// the first error's title and detail where the body is a v3 error
/// document.
base::Error ResponseError(const http::Response& response, std::string_view lookup = kInstanceLookup);

}  // namespace cloudcontroller
