#include "platform/http/message.h"

#include <algorithm>

#include "platform/base/strings.h"

namespace http {
namespace {

// RFC 6265's cookie-octet, with space and comma allowed as browsers do.
bool isCookieValueChar(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\'; }

}  // namespace

bool IsToken(std::string_view text) {
  const auto token_char = [](char c) {
    return c > 0x20 && c < 0x7f && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
  };
  return !text.empty() && std::all_of(text.begin(), text.end(), token_char);
}

bool IsCredentialHeader(std::string_view name) {
  return std::any_of(kCredentialHeaders.begin(), kCredentialHeaders.end(),
                     [&](std::string_view credential) { return base::EqualsIgnoringCase(name, credential); });
}

void Headers::Set(std::string_view name, std::string value) {
  Remove(name);
  Add(name, std::move(value));
}

void Headers::Add(std::string_view name, std::string value) {
  fields_.push_back({std::string(name), std::move(value)});
}

void Headers::Remove(std::string_view name) {
  std::erase_if(fields_, [&](const Header& field) { return base::EqualsIgnoringCase(field.name, name); });
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const Header& field : fields_)
    if (base::EqualsIgnoringCase(field.name, name)) return field.value;
  return std::nullopt;
}

std::vector<std::string_view> Headers::Values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Header& field : fields_)
    if (base::EqualsIgnoringCase(field.name, name)) values.push_back(field.value);
  return values;
}

void Request::AddCookie(const Cookie& cookie) {
  // A value with a space or a comma goes in quotes.
  const bool quote = cookie.value.find_first_of(" ,") != std::string::npos;
  std::string pair = cookie.name + "=" + (quote ? "\"" + cookie.value + "\"" : cookie.value);
  if (const auto existing = headers.Get("Cookie")) pair = std::string(*existing) + "; " + pair;
  headers.Set("Cookie", std::move(pair));
}

std::vector<Cookie> Response::Cookies() const {
  std::vector<Cookie> cookies;
  for (const std::string_view field : headers.Values("Set-Cookie"))
    if (auto cookie = ParseSetCookie(field)) cookies.push_back(std::move(*cookie));
  return cookies;
}

std::optional<Cookie> ParseSetCookie(std::string_view field) {
  const std::string_view pair = base::Trim(field.substr(0, field.find(';')));
  const auto equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = base::Trim(pair.substr(0, equals));
  std::string_view value = base::Trim(pair.substr(equals + 1));
  if (!IsToken(name)) return std::nullopt;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (!std::all_of(value.begin(), value.end(), isCookieValueChar)) return std::nullopt;
  return Cookie{std::string(name), std::string(value)};
}

}  // namespace http
