// Finding the service instance a command names, in the targeted space.
//
// The CLI's own lookup asks the Cloud Controller's v2 API, which today's
// foundations switch off. Where the CLI's answer says so, the instance is
// looked up through the v3 API instead, with the target and the token the
// CLI gives; either way the handler gets the same record.
#pragma once

#include <string_view>

#include "platform/base/error.h"
#include "platform/cfplugin/cli_connection.h"
#include "platform/http/client.h"

namespace plugin {

/// Whether the CLI's lookup failed because the foundation has no v2 API.
bool MeansV2IsOff(const base::Error& lookup_error);

/// The record of the instance called `name`: the CLI's answer, or, where
/// that means the v2 API is off, the v3 API's. The CLI is then asked for
/// the API's address, the space, the token and whether to skip certificate
/// checks, in that order; no request goes out without an API and a space.
base::Result<cfplugin::ServiceModel> FindService(cfplugin::CliConnection& cli, std::string_view name,
                                                 http::Client& client);

}  // namespace plugin
