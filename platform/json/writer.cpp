/*
 * Builds JSON text in memory from plain strings. Both object writers pass keys and values alike
 * through Quote, which copies well-formed text and escapes the rest, so they add only the
 * punctuation and spacing between members.
 */
#include "platform/json/writer.h"

#include <cstdint>

#include "platform/json/utf8.h"

namespace json {
namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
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
    // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test below.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '<':
        case '>':
        case '&':
          appendUnicodeEscape(out, byte);
          break;
        default:
          if (byte < 0x20) appendUnicodeEscape(out, byte);
          else out += c;
      }
      ++i;
      continue;
    }
    std::size_t length;
    const char32_t rune = DecodeRune(text.substr(i), length);
    // Each invalid byte gets its own escape, since DecodeRune then reports a length of 1.
    if (rune == kInvalidRune) out += "\\ufffd";
    else if (rune == 0x2028 || rune == 0x2029) appendUnicodeEscape(out, static_cast<unsigned>(rune));
    else out.append(text.substr(i, length));
    i += length;
  }
  out += '"';
  return out;
}

std::string CompactObject(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // Even an empty key and value add their quotes, so a size above 1 means a member came before.
    if (out.size() > 1) out += ',';
    out += Quote(key) + ':' + Quote(value);
  }
  return out + '}';
}

std::string IndentedObject(const std::vector<std::pair<std::string, std::string>>& members) {
  // Without this, no members would give a brace, a line break and a brace. Repeated keys are
  // written as often as they are given.
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  " + Quote(members[i].first) + ": " + Quote(members[i].second);
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  return out + '}';
}

}  // namespace json
