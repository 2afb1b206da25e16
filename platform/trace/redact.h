// What a trace must never show, and how it is hidden: the values of the
// Authorization, Proxy-Authorization, Cookie and Set-Cookie headers, and in
// JSON bodies the value of every key that names an encryption key, a token
// or a password. The strings hidden so are also remembered, so that the same
// string is hidden wherever else it turns up: as it is, and JSON-escaped once
// and twice, as it reads where a peer quotes a request, or quotes such a
// quote; in a JSON body, also inside any string that decodes to it, whatever
// escapes its encoder chose. Where secrets overlap, all of each is hidden.
// The run's error and warning entries are scrubbed of the same secrets.
// Learning n secrets costs O(n log n), and a scrub time linear in its text
// (see secret_search.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace/secret_search.h"

namespace trace {

inline constexpr std::string_view kHidden = "[PRIVATE DATA HIDDEN]";

/// How a secret may be quoted, besides as it is and JSON-escaped.
enum class SecretKind {
  kPlain,  // no other way: the encryption key, a proxy's password
  kToken,  // also without its scheme ("bearer"): an access token
};

/// The run's one registry of secrets: those it is told (Add) and those it
/// finds in the heads and bodies it hides (HeaderLine, Body), all hidden
/// wherever they turn up again (Scrub), in the trace and in the log.
class Redactor {
 public:
  /// A header line "Name: value", with the value hidden for private headers.
  /// Lines are given in the order of their head: a line that starts with a
  /// space or a tab continues the field before it and is hidden with it.
  std::string HeaderLine(std::string_view line);
  /// A body as it came, with its private values hidden in place (see
  /// PrivateValues) and every secret met so far scrubbed; the secrets those
  /// values held are remembered. Only what the first `shown` bytes become is
  /// returned, stopping short of a secret that runs past them; the rest of
  /// `body` is only looked at, so that a value or secret cut there is still
  /// recognised.
  std::string Body(std::string_view body, std::size_t shown = std::string_view::npos);
  /// `text` with every secret met so far hidden: each stretch that
  /// occurrences of secrets cover, overlapping, becomes one kHidden, with
  /// any mark already in it that they overlap. Other marks stay as they are.
  std::string Scrub(std::string text) const;
  /// Remembers a secret the trace must not show, such as the encryption
  /// key or the access token, with its JSON-escaped forms (json::Quote's
  /// escapes, once and twice), and a token also without its scheme: a peer
  /// may quote either.
  void Add(std::string_view secret, SecretKind kind = SecretKind::kPlain);

 private:
  /// Remembers the secrets in the value of the private field field_.
  void RememberFieldValue();
  /// Scrub, and in each JSON string of `text` (up to where it stops being
  /// JSON) a secret as the string decodes, hidden by the escapes that make it.
  std::string scrubJson(std::string_view text) const;

  SecretSet secrets_;
  std::string field_;        // the last field's name, in lower case; empty after other lines
  std::string field_value_;  // a private field's value so far, its folded lines joined
};

/// The values of private keys in a body, at any depth, found by one walk
/// of json::Scan: JSON as the response reader reads it, bytes that are not
/// UTF-8 allowed. A body that is JSON only up to some point (cut short, or
/// broken) has those up to there, a value still open there running to the
/// end; other bodies have none.
class PrivateValues {
 public:
  explicit PrivateValues(std::string_view body);

  /// The body's first `end` bytes, each value replaced by the JSON string
  /// "[PRIVATE DATA HIDDEN]" (in full, where the value runs past `end`).
  std::string Hidden(std::size_t end) const;
  /// What the values that are strings hold, decoded: a number, a bool or a
  /// null is hidden where it stands but tells nothing to hide elsewhere.
  const std::vector<std::string>& secrets() const { return secrets_; }

 private:
  class Walk;  // the json::Visitor that finds them
  std::string_view body_;
  std::vector<Span> spans_;
  std::vector<std::string> secrets_;
};

bool IsPrivateHeader(std::string_view name);
/// Keys (decoded) containing "encryption_key", "token" or "password", in
/// any case as json::EqualFold matches it.
bool IsPrivateKey(std::string_view key);

}  // namespace trace
