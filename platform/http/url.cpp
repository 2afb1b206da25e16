#include "platform/http/url.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "platform/trace/redact.h"

namespace http {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the scheme and its colon, or 0 when the address has none.
std::size_t schemeLength(std::string_view url) {
  if (url.empty() || !isAlpha(url[0])) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i + 1;
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// The authority (user, host and port) and where it starts, if the address
// has one.
std::string_view authorityOf(std::string_view url, std::size_t& start) {
  start = schemeLength(url);
  if (url.substr(start, 2) != "//") return {};
  start += 2;
  const std::size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::string SchemeOf(std::string_view url) {
  const std::size_t length = schemeLength(url);
  return base::ToLower(url.substr(0, length == 0 ? 0 : length - 1));
}

std::string_view HostOf(std::string_view url) {
  std::size_t start;
  std::string_view host = authorityOf(url, start);
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    return host.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  return host.substr(0, host.find(':'));
}

bool SameHost(std::string_view a, std::string_view b) { return base::EqualsIgnoringCase(HostOf(a), HostOf(b)); }

std::string Redacted(std::string_view url) {
  std::size_t start;
  const std::string_view authority = authorityOf(url, start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.find(':');
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return std::string(url.substr(0, start + colon + 1)) + "xxxxx" + std::string(url.substr(start + at));
}

std::string HideUserInfo(std::string_view text) {
  std::string hidden;
  std::size_t done = 0;
  for (std::size_t slashes = text.find("://"); slashes != std::string_view::npos;
       slashes = text.find("://", slashes + 3)) {
    const std::size_t start = slashes + 3;
    const std::size_t end = std::min(text.find_first_of("/?#'\"<> \t\r\n", start), text.size());
    const std::size_t at = text.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) continue;
    hidden.append(text.substr(done, start - done)).append(trace::kHidden);
    done = start + at;
  }
  return hidden.append(text.substr(done));
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : text) {
    if (isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      escaped += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      escaped += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return escaped;
}

}  // namespace http
