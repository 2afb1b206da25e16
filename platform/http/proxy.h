// The proxy settings of the environment: HTTP_PROXY for http addresses,
// HTTPS_PROXY for https ones, NO_PROXY for the hosts that bypass both. The
// upper-case names win over the lower-case ones.
#pragma once

#include <string>
#include <string_view>

namespace http {

struct ProxySettings {
  std::string http;
  std::string https;
  std::string no_proxy;

  static ProxySettings FromEnvironment();

  /// The proxy for addresses of that scheme; empty for none.
  const std::string& For(std::string_view scheme) const { return scheme == "https" ? https : http; }
};

}  // namespace http
