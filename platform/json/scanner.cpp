#include "platform/json/scanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/json/utf8.h"

namespace json {
namespace {

// The bytes a JSON string may hold as they are: all but the quote, the backslash
// and control characters.
constexpr std::array<bool, 256> kPlainTextBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 256; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// Whether any of the eight bytes in `word` is a quote, a backslash or a
// control character: a string's long runs are passed over eight bytes at a
// time.
bool mayEndPlainRun(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  const bool below_space = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return below_space || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at`, or -1.
int hexQuad(std::string_view text, std::size_t at) {
  if (text.size() < at + 4) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Scans the string token starting with the quote at `at`; on success `end` is
// just past its closing quote, else where it went wrong.
bool scanText(std::string_view document, std::size_t at, std::size_t& end) {
  std::size_t i = at + 1;
  const std::size_t size = document.size();
  for (;;) {
    for (std::uint64_t word; i + sizeof word <= size; i += sizeof word) {
      std::memcpy(&word, document.data() + i, sizeof word);
      if (mayEndPlainRun(word)) break;
    }
    while (i < size && kPlainTextBytes[static_cast<unsigned char>(document[i])]) ++i;
    if (i == size) break;
    const char c = document[i];
    if (c == '"') {
      end = i + 1;
      return true;
    }
    if (c != '\\' || i + 1 == size) break;
    const char escaped = document[i + 1];
    if (escaped == 'u') {
      if (hexQuad(document, i + 2) < 0) break;
      i += 6;
    } else if (std::string_view("\"\\/bfnrt").find(escaped) != std::string_view::npos) {
      i += 2;
    } else {
      break;
    }
  }
  end = i;
  return false;
}

// The number token at `at`, as JSON's grammar has it; its end, or `at`.
std::size_t numberEnd(std::string_view document, std::size_t at) {
  std::size_t i = at;
  const auto digits = [&] {
    const std::size_t first = i;
    while (i < document.size() && isDigit(document[i])) ++i;
    return i > first;
  };
  if (i < document.size() && document[i] == '-') ++i;
  if (i < document.size() && document[i] == '0') {
    ++i;
  } else if (!digits()) {
    return at;
  }
  if (i < document.size() && document[i] == '.') {
    ++i;
    if (!digits()) return at;
  }
  if (i < document.size() && (document[i] == 'e' || document[i] == 'E')) {
    ++i;
    if (i < document.size() && (document[i] == '+' || document[i] == '-')) ++i;
    if (!digits()) return at;
  }
  return i;
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kText:
      return "string";
    case Kind::kObject:
      return "object";
    case Kind::kArray:
      return "array";
  }
  return "value";
}

bool Scan(std::string_view document, Visitor& visitor, std::size_t* error_offset) {
  enum class Want { kValue, kFirstValueOrClose, kFirstKeyOrClose, kKey, kCommaOrClose };
  std::vector<bool> open;  // per level: an object (true) or an array
  const std::size_t size = document.size();
  std::size_t i = 0;
  const auto fail = [&](std::size_t at) {
    if (error_offset != nullptr) *error_offset = at;
    return false;
  };
  const auto close = [&] {
    open.pop_back();
    visitor.Close(++i);
  };
  Want want = Want::kValue;
  for (;;) {
    while (i < size && isSpace(document[i])) ++i;
    if (want == Want::kCommaOrClose && open.empty()) return i == size || fail(i);
    if (i == size) return fail(i);
    const char c = document[i];
    if (want == Want::kCommaOrClose) {
      if (c == ',') {
        ++i;
        want = open.back() ? Want::kKey : Want::kValue;
      } else if (c == (open.back() ? '}' : ']')) {
        close();
      } else {
        return fail(i);
      }
      continue;
    }
    if ((want == Want::kFirstKeyOrClose && c == '}') || (want == Want::kFirstValueOrClose && c == ']')) {
      close();
      want = Want::kCommaOrClose;
      continue;
    }
    if (want == Want::kFirstKeyOrClose || want == Want::kKey) {
      std::size_t end;
      if (c != '"') return fail(i);
      if (!scanText(document, i, end)) return fail(end);
      visitor.Key(document.substr(i + 1, end - i - 2));
      i = end;
      while (i < size && isSpace(document[i])) ++i;
      if (i == size || document[i] != ':') return fail(i);
      ++i;
      want = Want::kValue;
      continue;
    }
    // A value.
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      visitor.Open(object ? Kind::kObject : Kind::kArray, i);
      open.push_back(object);
      ++i;
      want = object ? Want::kFirstKeyOrClose : Want::kFirstValueOrClose;
      continue;
    }
    std::size_t end = i;
    Kind kind = Kind::kNull;
    if (c == '"') {
      if (!scanText(document, i, end)) return fail(end);
      kind = Kind::kText;
    } else if (document.substr(i, 4) == "null") {
      end = i + 4;
    } else if (document.substr(i, 4) == "true") {
      end = i + 4;
      kind = Kind::kBool;
    } else if (document.substr(i, 5) == "false") {
      end = i + 5;
      kind = Kind::kBool;
    } else {
      end = numberEnd(document, i);
      if (end == i) return fail(i);
      kind = Kind::kNumber;
    }
    visitor.Scalar(kind, document.substr(i, end - i), i);
    i = end;
    want = Want::kCommaOrClose;
  }
}

std::string DecodeText(std::string_view token) {
  if (!token.empty() && token.front() == '"') token = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
  std::string text;
  text.reserve(token.size());
  for (std::size_t i = 0; i < token.size();) {
    const char c = token[i];
    if (c != '\\' || i + 1 == token.size()) {
      std::size_t length;
      if (DecodeRune(token.substr(i), length) == kInvalidRune) AppendRune(text, kReplacementRune);
      else text.append(token.substr(i, length));
      i += length;
      continue;
    }
    const char escaped = token[i + 1];
    i += 2;
    switch (escaped) {
      case 'b':
        text += '\b';
        continue;
      case 'f':
        text += '\f';
        continue;
      case 'n':
        text += '\n';
        continue;
      case 'r':
        text += '\r';
        continue;
      case 't':
        text += '\t';
        continue;
      case 'u':
        break;
      default:
        text += escaped;
        continue;
    }
    const int unit = hexQuad(token, i);
    if (unit < 0) {  // not from a scanned token
      AppendRune(text, kReplacementRune);
      continue;
    }
    i += 4;
    char32_t code = static_cast<char32_t>(unit);
    if (code >= 0xD800 && code <= 0xDBFF && token.substr(i, 2) == "\\u") {
      const int low = hexQuad(token, i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 6;
      }
    }
    AppendRune(text, code >= 0xD800 && code <= 0xDFFF ? kReplacementRune : code);
  }
  return text;
}

}  // namespace json
