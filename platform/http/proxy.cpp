#include "platform/http/proxy.h"

#include <cstdlib>

namespace http {
namespace {

std::string Variable(const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  return {};
}

}  // namespace

ProxySettings ProxySettings::FromEnvironment() {
  return {Variable("HTTP_PROXY", "http_proxy"), Variable("HTTPS_PROXY", "https_proxy"),
          Variable("NO_PROXY", "no_proxy")};
}

}  // namespace http
