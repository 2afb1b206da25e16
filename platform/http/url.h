// The few things the client reads off an address: its scheme, its host,
// and a form of it fit for error messages.
#pragma once

#include <string>
#include <string_view>

namespace http {

/// The scheme in lower case ("https"), or empty when the address has none.
std::string SchemeOf(std::string_view url);

/// The host without port or brackets, as written ("Example.com", "::1").
std::string_view HostOf(std::string_view url);

/// Whether two addresses name the same host, port and letter case aside.
bool SameHost(std::string_view a, std::string_view b);

/// The address with the password of its user part, if any, replaced by
/// "xxxxx".
std::string Redacted(std::string_view url);

/// `text` with the user information of every address in it (the
/// "user:password" of "scheme://user:password@host") hidden, for strings
/// that quote addresses, such as libcurl's messages.
std::string HideUserInfo(std::string_view text);

/// `text` fit for a query's key or value: every byte but letters, digits
/// and "-._~" as %XX.
std::string QueryEscape(std::string_view text);

}  // namespace http
