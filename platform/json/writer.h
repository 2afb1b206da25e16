// JSON writing with the escapes Go's encoder uses, so the output reads the
// same as a Go client's: "<", ">" and "&" as \u003c, \u003e and \u0026,
// U+2028 and U+2029 escaped, the short escapes for quote, backslash and the
// common control characters, \u00XX for the others, and invalid UTF-8 as
// U+FFFD.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

/// `text` as a JSON string, with its quotes.
std::string Quote(std::string_view text);

/// An object of strings in compact form, members in byte order of their keys:
/// {"a":"1","b":"2"}.
std::string CompactObject(const std::map<std::string, std::string>& members);

/// An object of strings, one member per line indented by two spaces, members
/// in the order given and no line break after the closing brace.
std::string IndentedObject(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace json
