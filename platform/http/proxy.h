// The proxy settings of the environment: HTTP_PROXY for http addresses,
// HTTPS_PROXY for https ones, NO_PROXY for the hosts that bypass both. The
// upper-case names win over the lower-case ones.
//
// A proxy's address is checked before libcurl sees it, so that a fault in
// it is reported with the variable's name and without the password that
// libcurl's own message would quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace http {

struct ProxyVariable {
  std::string name;  // the variable it came from, such as "https_proxy"
  std::string value;
};

struct ProxySettings {
  ProxyVariable http;
  ProxyVariable https;
  std::string no_proxy;

  static ProxySettings FromEnvironment();

  /// The proxy for addresses of that scheme, empty for none; an error when
  /// its address is not one libcurl can use.
  base::Result<std::string> For(std::string_view scheme) const;
  /// The user information of the proxies' addresses (user:password, and
  /// the password: all up to the last "@"), which no trace or error may
  /// show.
  std::vector<std::string> Secrets() const;
};

/// Checks a proxy's address: [SCHEME://][USER[:PASSWORD]@]HOST[:PORT][/],
/// SCHEME one of libcurl's proxy schemes, "/", "?" and "#" percent-encoded
/// in USER and PASSWORD. The error names the variable and the fault, and
/// shows the address with all between its scheme and its last "@"
/// hidden.
base::Status CheckProxy(const ProxyVariable& proxy);

}  // namespace http
