#include "platform/http/proxy.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/base/environment.h"
#include "platform/base/text.h"
#include "platform/http/url.h"
#include "platform/trace/redact.h"

namespace http {
namespace {

ProxyVariable variable(const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (std::string value = base::EnvironmentVariable(name); !value.empty()) return {name, std::move(value)};
  return {};
}

// Where the user information of `url` is (between "//" and the last "@"
// of the authority), if it has any.
std::optional<std::pair<std::size_t, std::size_t>> userInfo(std::string_view url) {
  const std::size_t slashes = url.find("://");
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string_view::npos || at < start) return std::nullopt;
  return std::pair{start, at};
}

std::string shown(std::string_view url) {
  std::string text(url);
  if (const auto info = userInfo(url)) text.replace(info->first, info->second - info->first, trace::kHidden);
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
    const auto info = userInfo(proxy->value);
    if (!info || info->first == info->second) continue;
    const std::string user_info = proxy->value.substr(info->first, info->second - info->first);
    secrets.push_back(user_info);
    if (const auto colon = user_info.find(':'); colon != std::string::npos && colon + 1 < user_info.size())
      secrets.push_back(user_info.substr(colon + 1));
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
  const std::size_t slashes = url.find("://");
  if (slashes != std::string_view::npos) {
    constexpr std::array<std::string_view, 6> kSchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    const std::string scheme = base::ToLower(url.substr(0, slashes));
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end())
      return fault("an unsupported scheme \"" + scheme + "\"");
  }
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 3;
  std::string_view host = url.substr(start, url.find_first_of("/?#", start) - start);
  if (const auto info = userInfo(url)) host.remove_prefix(info->second + 1 - start);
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
