// UTF-8 strings to and from the UTF-16 of Windows' wide-character functions
// (wide_string-win32.cpp; Windows only).
#pragma once

#include <string>
#include <string_view>

namespace base {

/// `utf8` in UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);

/// `wide` in UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view wide);

}  // namespace base
