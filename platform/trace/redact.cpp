#include "platform/trace/redact.h"

#include <algorithm>
#include <utility>

#include "platform/base/strings.h"
#include "platform/json/scanner.h"
#include "platform/json/string_fields.h"
#include "platform/json/utf8.h"
#include "platform/json/writer.h"

namespace trace {
namespace {

constexpr std::size_t kShortestCookieSecret = 8;
// A private value as a body shows it: a JSON string, so the body stays JSON.
constexpr std::string_view kHiddenValue = "\"[PRIVATE DATA HIDDEN]\"";

// `text` with json::Quote's escapes, without the quotes around it.
std::string escaped(std::string_view text) {
  const std::string quoted = json::Quote(text);
  return quoted.substr(1, quoted.size() - 2);
}

// Whether `name` (lower-case ASCII) occurs in `key` as json::EqualFold
// matches it. A character of `key` that folds to one of `name`'s takes at
// most three bytes.
bool containsFolded(std::string_view key, std::string_view name) {
  for (std::size_t at = 0; at < key.size(); ++at) {
    for (std::size_t length = name.size(); length <= 3 * name.size() && at + length <= key.size(); ++length)
      if (json::EqualFold(key.substr(at, length), name)) return true;
  }
  return false;
}

// Adds the marks already in `text` to `spans`.
void addMarks(std::string_view text, std::vector<Span>& spans) {
  for (std::size_t at = text.find(kHidden); at != std::string_view::npos; at = text.find(kHidden, at + 1))
    spans.push_back({at, at + kHidden.size()});
}

// `text` with each stretch that overlapping spans, and the marks already
// in it, cover replaced by one kHidden. Spans that only touch stay two
// marks, so that marks already there are left as they are.
std::string replaced(std::string_view text, std::vector<Span> spans) {
  addMarks(text, spans);
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < spans.size();) {
    std::size_t end = spans[i].end;
    const std::size_t begin = spans[i].begin;
    for (++i; i < spans.size() && spans[i].begin < end; ++i) end = std::max(end, spans[i].end);
    shown.append(text.substr(at, begin - at)).append(kHidden);
    at = end;
  }
  return shown.append(text.substr(at));
}

// The length of what decodes as one character at `at` in a JSON string's
// raw text: an escape (a surrogate pair's two are one), or a UTF-8 sequence
// or a byte that is not one.
std::size_t characterLength(std::string_view raw, std::size_t at) {
  const auto surrogate = [&](std::size_t from, std::string_view seconds) {
    return raw.size() >= from + 6 && raw.substr(from, 2) == "\\u" && (raw[from + 2] | 0x20) == 'd' &&
           seconds.find(static_cast<char>(raw[from + 3] | 0x20)) != std::string_view::npos;
  };
  std::size_t length = 1;
  if (raw[at] != '\\') json::DecodeRune(raw.substr(at), length);
  else if (surrogate(at, "89ab") && surrogate(at + 6, "cdef")) length = 12;
  else length = at + 1 < raw.size() && raw[at + 1] == 'u' ? 6 : 2;
  return std::min(length, raw.size() - at);
}

// The raw text of each string (keys too) in JSON that a walk met, but only
// those that may decode to other bytes than they hold.
class EncodedStrings : public json::Visitor {
 public:
  explicit EncodedStrings(std::string_view text) : text_(text) {}

  void Key(std::string_view raw) override { add(raw); }
  void Scalar(json::Kind kind, std::string_view token, std::size_t) override {
    if (kind == json::Kind::kString) add(token.substr(1, token.size() - 2));
  }
  void Open(json::Kind, std::size_t) override {}
  void Close(std::size_t) override {}

  std::vector<Span> strings;

 private:
  void add(std::string_view raw) {
    if (std::any_of(raw.begin(), raw.end(), [](char c) { return c == '\\' || (c & 0x80) != 0; })) {
      const auto begin = static_cast<std::size_t>(raw.data() - text_.data());
      strings.push_back({begin, begin + raw.size()});
    }
  }

  std::string_view text_;
};

}  // namespace

class PrivateValues::Walk : public json::Visitor {
 public:
  explicit Walk(PrivateValues& values) : values_(values), text_(values.body_) {}

  void Key(std::string_view raw) override {
    if (private_depth_ > 0) return;
    key_is_private_ = IsPrivateKey(json::DecodeString(raw));
    if (!key_is_private_) return;
    // The value starts after the colon that follows the key's quote, if
    // the text goes on that far.
    const std::size_t quote_end = static_cast<std::size_t>(raw.data() - text_.data()) + raw.size() + 1;
    const std::size_t colon = text_.find_first_not_of(" \t\r\n", quote_end);
    value_from_ = colon != std::string_view::npos && text_[colon] == ':' ? colon + 1 : quote_end;
  }
  void Scalar(json::Kind kind, std::string_view token, std::size_t begin) override {
    if (private_depth_ > 0 || !std::exchange(key_is_private_, false)) return;
    values_.spans_.push_back({begin, begin + token.size()});
    // A number, a bool or a null tells nothing, and hidden everywhere
    // would hide every other one (a count of 0, a status code 500).
    if (kind == json::Kind::kString) values_.secrets_.push_back(json::DecodeString(token));
  }
  void Open(json::Kind, std::size_t begin) override {
    if (private_depth_ > 0) {
      ++private_depth_;
    } else if (std::exchange(key_is_private_, false)) {
      private_depth_ = 1;
      values_.spans_.push_back({begin, text_.size()});
    }
  }
  void Close(std::size_t end) override {
    if (private_depth_ > 0 && --private_depth_ == 0) values_.spans_.back().end = end;
  }
  /// After a walk that stopped early: a private value it had not reached
  /// the start of is hidden from its colon on.
  void Finish() {
    if (key_is_private_) values_.spans_.push_back({value_from_, text_.size()});
  }

 private:
  PrivateValues& values_;
  std::string_view text_;
  bool key_is_private_ = false;  // the next value is a private key's
  std::size_t value_from_ = 0;   // where that value starts
  int private_depth_ = 0;        // inside a private object or array
};

PrivateValues::PrivateValues(std::string_view body) : body_(body) {
  Walk walk(*this);
  if (!json::Scan(body, walk, json::kNoDepthLimit).ok()) walk.Finish();
}

std::string PrivateValues::Hidden(std::size_t end) const {
  end = std::min(end, body_.size());
  std::string shown;
  std::size_t at = 0;
  for (const Span& span : spans_) {
    if (span.begin >= end) break;
    shown.append(body_.substr(at, span.begin - at)).append(kHiddenValue);
    at = std::max(at, std::min(span.end, end));
  }
  return shown.append(body_.substr(at, end - std::min(at, end)));
}

bool IsPrivateHeader(std::string_view name) {
  const std::string lowered = base::ToLower(base::Trim(name));
  return lowered == "authorization" || lowered == "proxy-authorization" || lowered == "cookie" ||
         lowered == "set-cookie";
}

bool IsPrivateKey(std::string_view key) {
  return containsFolded(key, "encryption_key") || containsFolded(key, "token") || containsFolded(key, "password");
}

void Redactor::Add(std::string_view secret, SecretKind kind) {
  if (const auto space = secret.find(' '); kind == SecretKind::kToken && space != std::string_view::npos)
    Add(base::Trim(secret.substr(space + 1)));
  if (secret.empty() || secret == kHidden) return;
  secrets_.Add(std::string(secret));
  if (std::string once = escaped(secret); once != secret) {
    secrets_.Add(escaped(once));
    secrets_.Add(std::move(once));
  }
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
  // Credentials are also hidden without their scheme, cookies value by
  // value (a Set-Cookie field holds one cookie, then its attributes).
  if (field_.find("authorization") != std::string::npos) {
    Add(value, SecretKind::kToken);
    return;
  }
  Add(value);
  for (std::string_view rest = value; !rest.empty();) {
    const auto end = rest.find(';');
    const std::string_view pair = base::Trim(rest.substr(0, end));
    // Short values such as "1" would only make the trace unreadable.
    if (const auto equals = pair.find('=');
        equals != std::string_view::npos && pair.size() - equals > kShortestCookieSecret)
      Add(base::Trim(pair.substr(equals + 1)));
    rest = end == std::string_view::npos || field_ == "set-cookie" ? std::string_view() : rest.substr(end + 1);
  }
}

std::string Redactor::Body(std::string_view body, std::size_t shown) {
  const PrivateValues values(body);
  for (const std::string& secret : values.secrets()) Add(secret);
  const std::string whole = scrubJson(values.Hidden(body.size()));
  if (shown >= body.size()) return whole;
  // Where the part shown, scrubbed alone, differs from the start of the
  // whole, a secret runs past its end: the part stops before it.
  const std::string part = scrubJson(values.Hidden(shown));
  if (whole.starts_with(part)) return part;
  const auto differ = std::mismatch(part.begin(), part.end(), whole.begin(), whole.end()).first;
  return std::string(part.begin(), differ) + std::string(kHidden);
}

std::string Redactor::Scrub(std::string text) const {
  if (secrets_.empty()) return text;
  std::vector<Span> spans;
  secrets_.Find(text, spans);
  return spans.empty() ? text : replaced(text, std::move(spans));
}

std::string Redactor::scrubJson(std::string_view text) const {
  if (secrets_.empty()) return std::string(text);
  std::vector<Span> spans;
  secrets_.Find(text, spans);
  EncodedStrings walk(text);
  (void)json::Scan(text, walk, json::kNoDepthLimit);  // a text that stops being JSON has the strings before
  for (const Span& string : walk.strings) {
    // Each byte the string decodes to, and the raw span it came from.
    std::string decoded;
    std::vector<Span> from;
    for (std::size_t at = string.begin; at < string.end;) {
      const std::size_t length = characterLength(text.substr(0, string.end), at);
      for (const char c : json::DecodeString(text.substr(at, length))) {
        decoded += c;
        from.push_back({at, at + length});
      }
      at += length;
    }
    std::vector<Span> found;
    secrets_.Find(decoded, found);
    for (const Span& span : found) spans.push_back({from[span.begin].begin, from[span.end - 1].end});
  }
  return spans.empty() ? std::string(text) : replaced(text, std::move(spans));
}

}  // namespace trace
