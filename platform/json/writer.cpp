#include "platform/json/writer.h"

#include <cstdint>

namespace json {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the UTF-8 sequence at the start of `text`; sets `length` to the
// bytes it takes, or to 1 for an invalid sequence (returning kInvalid).
char32_t DecodeRune(std::string_view text, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  length = 1;
  int count;
  char32_t rune;
  char32_t minimum;
  if (first < 0x80) return first;
  if (first >= 0xC2 && first <= 0xDF) {
    count = 1, rune = first & 0x1F, minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    count = 2, rune = first & 0x0F, minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    count = 3, rune = first & 0x07, minimum = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() <= static_cast<std::size_t>(count)) return kInvalid;
  for (int i = 1; i <= count; ++i) {
    if ((byte(static_cast<std::size_t>(i)) & 0xC0) != 0x80) return kInvalid;
    rune = (rune << 6) | (byte(static_cast<std::size_t>(i)) & 0x3F);
  }
  if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return kInvalid;
  length = static_cast<std::size_t>(count) + 1;
  return rune;
}

void AppendUnicodeEscape(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<':
        case '>':
        case '&': AppendUnicodeEscape(out, byte); break;
        default:
          if (byte < 0x20) AppendUnicodeEscape(out, byte);
          else out += c;
      }
      ++i;
      continue;
    }
    std::size_t length;
    const char32_t rune = DecodeRune(text.substr(i), length);
    if (rune == kInvalid) out += "\\ufffd";
    else if (rune == 0x2028 || rune == 0x2029) AppendUnicodeEscape(out, static_cast<unsigned>(rune));
    else out.append(text.substr(i, length));
    i += length;
  }
  out += '"';
  return out;
}

std::string CompactObject(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out += Quote(key) + ':' + Quote(value);
  }
  return out + '}';
}

std::string IndentedObject(const std::vector<std::pair<std::string, std::string>>& members) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  " + Quote(members[i].first) + ": " + Quote(members[i].second);
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  return out + '}';
}

}  // namespace json
