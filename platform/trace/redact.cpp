#include "platform/trace/redact.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/text.h"

namespace trace {
namespace {

constexpr std::size_t kShortestCookieSecret = 8;
constexpr int kDeepestShownJson = 64;

// How deeply the brackets of a JSON text nest, strings aside.
int nestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

bool IsPrivateHeader(std::string_view name) {
  const std::string lowered = base::ToLower(base::Trim(name));
  return lowered == "authorization" || lowered == "proxy-authorization" || lowered == "cookie" ||
         lowered == "set-cookie";
}

bool IsPrivateKey(std::string_view key) {
  const std::string lowered = base::ToLower(key);
  return lowered.find("encryption_key") != std::string::npos || lowered.find("token") != std::string::npos ||
         lowered.find("password") != std::string::npos;
}

void Redactor::AddSecret(std::string_view secret) {
  if (secret.empty() || secret == kHidden) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end()) secrets_.emplace_back(secret);
  // Longer secrets first, so a secret inside another is not left half shown.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Redactor::HeaderLine(std::string_view line) {
  // A line that starts with a space or a tab continues the field before it
  // (the obsolete line folding that peers may still send), so it is as
  // private as that field.
  if (!field_.empty() && (line.starts_with(' ') || line.starts_with('\t'))) {
    if (!IsPrivateHeader(field_)) return Scrub(std::string(line));
    field_value_ += ' ';
    field_value_ += base::Trim(line);
    RememberFieldValue();
    return std::string(line.substr(0, line.find_first_not_of(" \t"))) + std::string(kHidden);
  }
  const auto colon = line.find(':');
  field_ = colon == std::string_view::npos ? std::string() : base::ToLower(base::Trim(line.substr(0, colon)));
  if (field_.empty() || !IsPrivateHeader(field_)) return Scrub(std::string(line));
  field_value_ = base::Trim(line.substr(colon + 1));
  RememberFieldValue();
  return std::string(line.substr(0, colon)) + ": " + std::string(kHidden);
}

void Redactor::RememberFieldValue() {
  const std::string_view value = field_value_;
  AddSecret(value);
  // A token is also hidden without its scheme, cookies value by value (a
  // Set-Cookie field holds one cookie, then its attributes).
  if (field_.find("authorization") != std::string::npos) {
    if (const auto space = value.find(' '); space != std::string_view::npos)
      AddSecret(base::Trim(value.substr(space + 1)));
    return;
  }
  for (std::string_view rest = value; !rest.empty();) {
    const auto end = rest.find(';');
    const std::string_view pair = base::Trim(rest.substr(0, end));
    // Short values such as "1" would only make the trace unreadable.
    if (const auto equals = pair.find('=');
        equals != std::string_view::npos && pair.size() - equals > kShortestCookieSecret)
      AddSecret(base::Trim(pair.substr(equals + 1)));
    rest = end == std::string_view::npos || field_ == "set-cookie" ? std::string_view() : rest.substr(end + 1);
  }
}

std::string Redactor::Body(std::string_view body) {
  // Writing JSON out recurses, so only modestly nested documents are shown.
  if (nestingDepth(body) > kDeepestShownJson) return "\"[DEEPLY NESTED JSON HIDDEN]\"";
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(body, nullptr, false);
  if (document.is_discarded()) return Scrub(std::string(body));
  // Hide the private values, remembering what they held, before the texts
  // are scrubbed, so that the document's structure is never touched.
  std::vector<nlohmann::ordered_json*> pending = {&document};
  std::vector<nlohmann::ordered_json*> texts;
  while (!pending.empty()) {
    nlohmann::ordered_json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      for (auto& [key, member] : value.items()) {
        if (IsPrivateKey(key)) {
          AddSecret(member.is_string() ? member.get<std::string>() : member.dump());
          member = std::string(kHidden);
        } else {
          pending.push_back(&member);
        }
      }
    } else if (value.is_array()) {
      for (auto& element : value) pending.push_back(&element);
    } else if (value.is_string()) {
      texts.push_back(&value);
    }
  }
  for (nlohmann::ordered_json* text : texts) *text = Scrub(text->get<std::string>());
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Redactor::Scrub(std::string text) const {
  for (const std::string& secret : secrets_) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kHidden.size()))
      text.replace(at, secret.size(), kHidden);
  }
  return text;
}

}  // namespace trace
