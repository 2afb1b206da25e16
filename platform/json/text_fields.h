// Reads chosen string members out of a JSON document that must be one object
// (or null), the way Go's decoder fills a record of string fields.
//
// The document must be exactly one JSON value, white space around it aside.
// Keys match the wanted names without regard to letter case; when a key
// occurs more than once, its last occurrence counts; a null value leaves the
// field empty. A wanted key whose value is neither a string nor null, a
// document that is not an object or null, or one that is not valid JSON, is
// an error. Other keys, whatever their values, are ignored, and cost no copy.
// As in Go, a string may hold bytes that are not UTF-8 and \u escapes of lone
// surrogates: each reads as U+FFFD.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace json {

/// One string per wanted name, in the order of `names`, empty where absent.
base::Result<std::vector<std::string>> ReadTextFields(std::string_view document,
                                                      std::span<const std::string_view> names);

/// Whether `key` equals `name` (lower-case ASCII) without regard to letter
/// case, as Unicode's simple case folding decides it: so "K" and the Kelvin
/// sign match "k", and "S" and the long s (U+017F) match "s".
bool EqualFold(std::string_view key, std::string_view name);

}  // namespace json
