/*
 * Converts between UTF-8 bytes and code points, one rune per call, keeping no state. A caller
 * walks a text by advancing by the length DecodeRune reports, which is never zero, so malformed
 * bytes cannot stall its loop.
 */
#include "platform/json/utf8.h"

#include <cstdint>

namespace json {

char32_t DecodeRune(std::string_view text, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  length = 1;
  int count;
  char32_t rune;
  char32_t minimum;
  if (first < 0x80) return first;
  // C0 and C1 could start only overlong forms, F5 and above only runes past 0x10FFFF.
  if (first >= 0xC2 && first <= 0xDF) {
    count = 1, rune = first & 0x1F, minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    count = 2, rune = first & 0x0F, minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    count = 3, rune = first & 0x07, minimum = 0x10000;
  } else {
    return kInvalidRune;
  }
  if (text.size() <= static_cast<std::size_t>(count)) return kInvalidRune;
  for (int i = 1; i <= count; ++i) {
    if ((byte(static_cast<std::size_t>(i)) & 0xC0) != 0x80) return kInvalidRune;
    rune = (rune << 6) | (byte(static_cast<std::size_t>(i)) & 0x3F);
  }
  // Well-placed continuation bytes are not enough: E0 80 80 gives 0, below 0x800, and ED A0 80
  // gives the surrogate 0xD800.
  if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return kInvalidRune;
  length = static_cast<std::size_t>(count) + 1;
  return rune;
}

// No range check is made here; 0xE9, for one, becomes C3 A9.
void AppendRune(std::string& out, char32_t rune) {
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

}  // namespace json
