#include "platform/http/proxy.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/base/environment.h"
#include "platform/base/strings.h"
#include "platform/http/url.h"
#include "platform/trace/redact.h"

namespace http {
namespace {

ProxyVariable variable(const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (std::string value = base::EnvironmentVariable(name); !value.empty()) return {name, std::move(value)};
  return {};
}

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A proxy's address [SCHEME://][USER_INFO@]REST. The user information runs
// to the last "@", whatever it holds: a password holding "/", "?", "#" or
// even "://" is still the password. What comes before "://" is the scheme
// if it reads as one, or if there is no "@" to end user information.
struct Address {
  std::string_view scheme;  // empty when there is none
  std::size_t start = 0;    // where the user information or the host starts
  std::optional<std::string_view> user_info;
  std::string_view rest;  // the host, the port and what follows them
};

Address split(std::string_view url) {
  Address address;
  const std::size_t at = url.rfind('@');
  if (const std::size_t slashes = url.find("://"); slashes != std::string_view::npos) {
    const std::string_view scheme = url.substr(0, slashes);
    const bool reads_as_scheme = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), isSchemeChar);
    if (at == std::string_view::npos || (slashes < at && reads_as_scheme)) {
      address.scheme = scheme;
      address.start = slashes + 3;
    }
  }
  address.rest = url.substr(address.start);
  if (at != std::string_view::npos && at >= address.start) {
    address.user_info = url.substr(address.start, at - address.start);
    address.rest = url.substr(at + 1);
  }
  return address;
}

std::string shown(std::string_view url) {
  std::string text(url);
  if (const Address address = split(url); address.user_info)
    text.replace(address.start, address.user_info->size(), trace::kHidden);
  return text;
}

bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int port = std::atoi(std::string(text).c_str());
  return port > 0 && port <= 65535;
}

}  // namespace

ProxySettings ProxySettings::FromEnvironment() {
  return {variable("HTTP_PROXY", "http_proxy"), variable("HTTPS_PROXY", "https_proxy"),
          variable("NO_PROXY", "no_proxy").value};
}

base::Result<std::string> ProxySettings::For(std::string_view scheme) const {
  const ProxyVariable& proxy = scheme == "https" ? https : http;
  if (proxy.value.empty()) return std::string();
  TRY(CheckProxy(proxy));
  return proxy.value;
}

std::vector<std::string> ProxySettings::Secrets() const {
  std::vector<std::string> secrets;
  for (const ProxyVariable* proxy : {&http, &https}) {
    const auto user_info = split(proxy->value).user_info;
    if (!user_info || user_info->empty()) continue;
    secrets.emplace_back(*user_info);
    if (const auto colon = user_info->find(':'); colon != std::string_view::npos && colon + 1 < user_info->size())
      secrets.emplace_back(user_info->substr(colon + 1));
  }
  return secrets;
}

base::Status CheckProxy(const ProxyVariable& proxy) {
  const std::string_view url = proxy.value;
  const auto fault = [&](const std::string& what) {
    return base::Error(proxy.name + ": " + what + " in the proxy address \"" + shown(url) + "\"");
  };
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return fault("a space or control character (percent-encode it in a user name or password)");
  const Address address = split(url);
  if (!address.scheme.empty()) {
    constexpr std::array<std::string_view, 6> kSchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    const std::string scheme = base::ToLower(address.scheme);
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end())
      return fault("an unsupported scheme \"" + scheme + "\"");
  }
  // libcurl would end the host's part at the first of these.
  if (address.user_info && address.user_info->find_first_of("/?#") != std::string_view::npos)
    return fault("a \"/\", \"?\" or \"#\" before the last \"@\" (percent-encode it in a user name or password)");
  std::string_view host = address.rest.substr(0, address.rest.find_first_of("/?#"));
  std::string_view port;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return fault("an unclosed [");
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return fault("text after the ]");
      port = host.substr(close + 2);
      if (!isPort(port)) return fault("a port that is not a number from 1 to 65535");
    }
    host = host.substr(1, close - 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (!isPort(port)) return fault("a port that is not a number from 1 to 65535");
  }
  if (host.empty()) return fault("no host");
  return {};
}

}  // namespace http
