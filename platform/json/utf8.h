// UTF-8 as Go reads it: a byte that does not start a well-formed sequence
// (overlong forms and surrogates included) is one invalid rune by itself,
// which readers turn into U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

inline constexpr char32_t kInvalidRune = 0xFFFFFFFF;
inline constexpr char32_t kReplacementRune = 0xFFFD;

/// Decodes the UTF-8 sequence at the start of `text`, which must not be
/// empty; sets `length` to the bytes it takes, or to 1 for an invalid
/// sequence (returning kInvalidRune).
char32_t DecodeRune(std::string_view text, std::size_t& length);

/// Appends the UTF-8 form of `rune`, a scalar value.
void AppendRune(std::string& out, char32_t rune);

}  // namespace json
