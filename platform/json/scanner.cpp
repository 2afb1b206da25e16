#include "platform/json/scanner.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/json/utf8.h"

namespace json {
namespace {

// The bytes a JSON string may hold as they are: all but the quote, the backslash
// and control characters.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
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

// A byte as Go's errors show it: the character of that number as Go's
// strconv.Quote writes it, in single quotes ('x', '\n', '\x01', '\u0085',
// 'é' for 0xE9).
std::string quoteChar(unsigned char c) {
  if (c == '\'') return R"('\'')";
  if (c == '"') return R"('"')";
  constexpr std::string_view kEscaped = "\a\b\f\n\r\t\v\\";
  constexpr std::string_view kLetters = "abfnrtv\\";
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string quoted = "'";
  if (const std::size_t at = kEscaped.find(static_cast<char>(c)); at != std::string_view::npos) {
    quoted += {'\\', kLetters[at]};
  } else if (c < 0x20 || c == 0x7f) {
    quoted += {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
  } else if (c < 0x80) {
    quoted += static_cast<char>(c);
  } else if (c <= 0xa0 || c == 0xad) {  // controls, the no-break space and the soft hyphen
    quoted += {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
  } else {
    AppendRune(quoted, c);
  }
  return quoted + "'";
}

// Where a document went wrong, and Go's words for what was being read
// there. Go reads the end of the input as one more space: a fault at the
// end has words only where a space could not go on either.
struct Fault {
  std::size_t at;
  std::string context;
};

// Scans the string token starting with the quote at `at`; sets `end` just
// past its closing quote.
std::optional<Fault> scanString(std::string_view document, std::size_t at, std::size_t& end) {
  std::size_t i = at + 1;
  const std::size_t size = document.size();
  for (;;) {
    for (std::uint64_t word; i + sizeof word <= size; i += sizeof word) {
      std::memcpy(&word, document.data() + i, sizeof word);
      if (mayEndPlainRun(word)) break;
    }
    while (i < size && kPlainStringBytes[static_cast<unsigned char>(document[i])]) ++i;
    if (i == size) return Fault{size, {}};
    if (document[i] == '"') {
      end = i + 1;
      return std::nullopt;
    }
    if (document[i] != '\\') return Fault{i, "in string literal"};
    if (++i == size) return Fault{size, "in string escape code"};
    if (document[i] == 'u') {
      for (const std::size_t last = i + 4; i < last;)
        if (++i == size || hexValue(document[i]) < 0) return Fault{i, "in \\u hexadecimal character escape"};
    } else if (std::string_view("\"\\/bfnrt").find(document[i]) == std::string_view::npos) {
      return Fault{i, "in string escape code"};
    }
    ++i;
  }
}

// Scans the number token at `at`, as JSON's grammar has it; sets `end` just
// past it.
std::optional<Fault> scanNumber(std::string_view document, std::size_t at, std::size_t& end) {
  std::size_t i = at;
  const auto digits = [&] {
    const std::size_t first = i;
    while (i < document.size() && isDigit(document[i])) ++i;
    return i > first;
  };
  if (document[i] == '-') ++i;
  if (i < document.size() && document[i] == '0') {
    ++i;
  } else if (!digits()) {
    return Fault{i, "in numeric literal"};
  }
  if (i < document.size() && document[i] == '.') {
    ++i;
    if (!digits()) return Fault{i, "after decimal point in numeric literal"};
  }
  if (i < document.size() && (document[i] == 'e' || document[i] == 'E')) {
    ++i;
    if (i < document.size() && (document[i] == '+' || document[i] == '-')) ++i;
    if (!digits()) return Fault{i, "in exponent of numeric literal"};
  }
  end = i;
  return std::nullopt;
}

// Scans the literal `word` (null, true or false) whose first letter is at
// `at`; sets `end` just past it.
std::optional<Fault> scanLiteral(std::string_view document, std::size_t at, std::string_view word, std::size_t& end) {
  for (std::size_t k = 1; k < word.size(); ++k)
    if (at + k == document.size() || document[at + k] != word[k])
      return Fault{at + k, "in literal " + std::string(word) + " (expecting '" + word[k] + "')"};
  end = at + word.size();
  return std::nullopt;
}

// Per open level, whether it is an object or an array: one bit each, those
// within kMaxDepth without an allocation, so that a bounded walk allocates
// nothing.
class Levels {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  bool object() const { return size_ <= kMaxDepth ? near_[size_ - 1] : deep_.back(); }
  void push(bool object) {
    if (size_ < kMaxDepth) near_[size_] = object;
    else deep_.push_back(object);
    ++size_;
  }
  void pop() {
    if (size_-- > kMaxDepth) deep_.pop_back();
  }

 private:
  std::bitset<kMaxDepth> near_;
  std::vector<bool> deep_;
  std::size_t size_ = 0;
};

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kObject:
      return "object";
    case Kind::kArray:
      return "array";
  }
  return "value";
}

base::Status Scan(std::string_view document, Visitor& visitor, std::size_t max_depth) {
  enum class Want { kValue, kFirstValueOrClose, kFirstKeyOrClose, kKey, kCommaOrClose };
  Levels open;
  const std::size_t size = document.size();
  std::size_t i = 0;
  const auto fail = [&](const Fault& fault) {
    if (fault.at == size && fault.context.empty()) return base::Error("unexpected end of JSON input");
    const char c = fault.at == size ? ' ' : document[fault.at];
    return base::Error("invalid character " + quoteChar(static_cast<unsigned char>(c)) + " " + fault.context);
  };
  const auto close = [&] {
    open.pop();
    visitor.Close(++i);
  };
  Want want = Want::kValue;
  for (;;) {
    while (i < size && isSpace(document[i])) ++i;
    if (want == Want::kCommaOrClose && open.empty()) {
      if (i == size) return {};
      return fail({i, "after top-level value"});
    }
    if (i == size) return fail({i, {}});
    const char c = document[i];
    if (want == Want::kCommaOrClose) {
      if (c == ',') {
        ++i;
        want = open.object() ? Want::kKey : Want::kValue;
      } else if (c == (open.object() ? '}' : ']')) {
        close();
      } else {
        return fail({i, open.object() ? "after object key:value pair" : "after array element"});
      }
      continue;
    }
    if ((want == Want::kFirstKeyOrClose && c == '}') || (want == Want::kFirstValueOrClose && c == ']')) {
      close();
      want = Want::kCommaOrClose;
      continue;
    }
    if (want == Want::kFirstKeyOrClose || want == Want::kKey) {
      if (c != '"') return fail({i, "looking for beginning of object key string"});
      std::size_t end = i;
      if (const auto fault = scanString(document, i, end)) return fail(*fault);
      visitor.Key(document.substr(i + 1, end - i - 2));
      i = end;
      while (i < size && isSpace(document[i])) ++i;
      if (i == size) return fail({i, {}});
      if (document[i] != ':') return fail({i, "after object key"});
      ++i;
      want = Want::kValue;
      continue;
    }
    // A value.
    if (c == '{' || c == '[') {
      if (open.size() == max_depth) return fail({i, "exceeded max depth"});
      const bool object = c == '{';
      visitor.Open(object ? Kind::kObject : Kind::kArray, i);
      open.push(object);
      ++i;
      want = object ? Want::kFirstKeyOrClose : Want::kFirstValueOrClose;
      continue;
    }
    std::size_t end = i;
    Kind kind = Kind::kNumber;
    std::optional<Fault> fault;
    if (c == '"') {
      kind = Kind::kString;
      fault = scanString(document, i, end);
    } else if (c == 'n') {
      kind = Kind::kNull;
      fault = scanLiteral(document, i, "null", end);
    } else if (c == 't' || c == 'f') {
      kind = Kind::kBool;
      fault = scanLiteral(document, i, c == 't' ? "true" : "false", end);
    } else if (c == '-' || isDigit(c)) {
      fault = scanNumber(document, i, end);
    } else {
      return fail({i, "looking for beginning of value"});
    }
    if (fault) return fail(*fault);
    visitor.Scalar(kind, document.substr(i, end - i), i);
    i = end;
    want = Want::kCommaOrClose;
  }
}

std::string DecodeString(std::string_view token) {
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
