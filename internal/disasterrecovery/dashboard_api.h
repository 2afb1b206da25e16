// The dashboard's disaster-recovery API: every HTTP exchange with a service
// instance's dashboard.
//
// Each operation fetches the dashboard URL with the user's token to collect
// the dashboard's cookies, then posts its request, with those cookies and
// the token, to an endpoint of the instances API derived from the dashboard
// URL; both requests follow redirects by redirectPolicy and verify the
// dashboard's certificate unless told not to. It returns the response's body
// when the status is 201.
// Errors of the HTTP client are returned unchanged; the one error of this
// module's own is "Status Code " and the status.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/client.h"

namespace disasterrecovery {

base::Result<std::string> PrepareDisasterRecovery(const std::string& dashboard_url, const std::string& token,
                                                  const std::string& encryption_key, http::Client& client,
                                                  bool verify_certificates = true);

base::Result<std::string> RestoreDisasterRecovery(const std::string& dashboard_url, const std::string& token,
                                                  const std::string& backup_guid, const std::string& encryption_key,
                                                  http::Client& client, bool verify_certificates = true);

// The parts of the operations, open to tests.

/// The dashboard URL with every "service-instances" replaced by
/// "v1/instances".
std::string InstancesBaseUrl(std::string_view dashboard_url);

/// Fetches the dashboard URL with the token, dropping the response's body,
/// and returns the cookies of the last response received: whatever went
/// wrong with the fetch, those there are. Follows redirects by
/// redirectPolicy; verifies the certificate if `verify_certificates`. Named
/// in lower camel case, unlike the operations above: the published name,
/// kept as it is.
std::vector<http::Cookie> getCookies(const std::string& dashboard_url, const std::string& token, http::Client& client,
                                     bool verify_certificates = true);

inline constexpr std::size_t kMaxRedirectChain = 15;

/// Stops a chain at kMaxRedirectChain requests; within one host, carries
/// every header of the first request again but its credentials, which the
/// HTTP client's own rules alone decide on (so a POST turned into a GET
/// keeps the first request's Content-Type). Leaves the method, the body
/// and every other host's headers to the client.
base::Status redirectPolicy(http::Request& next, std::span<const http::Request> via);

}  // namespace disasterrecovery
