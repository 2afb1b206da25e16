// What a trace must never show, and how it is hidden: the values of the
// Authorization, Proxy-Authorization, Cookie and Set-Cookie headers, and in
// JSON bodies the value of every key that names an encryption key, a token
// or a password. Values hidden so are also remembered, so that the same text
// is hidden wherever else it turns up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trace {

inline constexpr std::string_view kHidden = "[PRIVATE DATA HIDDEN]";

class Redactor {
 public:
  /// A header line "Name: value", with the value hidden for private headers.
  /// Lines are given in the order of their head: a line that starts with a
  /// space or a tab continues the field before it and is hidden with it.
  std::string HeaderLine(std::string_view line);
  /// A body: when it is JSON, with the values of private keys hidden (and
  /// written anew, indented; nested too deeply to show, hidden whole);
  /// otherwise as it came. Secrets met so far are scrubbed from it.
  std::string Body(std::string_view body);
  /// `text` with every secret met so far replaced by kHidden.
  std::string Scrub(std::string text) const;
  /// Remembers a secret the trace must not show, such as the access token.
  void AddSecret(std::string_view secret);

 private:
  /// Remembers the secrets in the value of the private field field_.
  void RememberFieldValue();

  std::vector<std::string> secrets_;
  std::string field_;        // the last field's name, in lower case; empty after other lines
  std::string field_value_;  // a private field's value so far, its folded lines joined
};

bool IsPrivateHeader(std::string_view name);
/// Keys containing "encryption_key", "token" or "password", in any case.
bool IsPrivateKey(std::string_view key);

}  // namespace trace
