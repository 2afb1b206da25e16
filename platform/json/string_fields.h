// Reads chosen string members out of a JSON document that must be one object
// (or null), the way Go's decoder fills a record of string fields.
//
// The document must be exactly one JSON value, white space around it aside.
// Keys match the wanted names without regard to letter case; a key given
// more than once is read at each occurrence in order, as Go's decoder reads
// it into one field: a string replaces what came before, a null leaves it as
// it was. A wanted key whose value is neither a string nor null (at any of
// its occurrences), a document that is not an object or null, or one that is
// not valid JSON, is an error, worded as Go's decoder words it for a record
// of that name. Other keys, whatever their values, are ignored, and cost no
// copy.
// As in Go, a string may hold bytes that are not UTF-8 and \u escapes of lone
// surrogates: each reads as U+FFFD.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/scanner.h"

namespace json {

/// One string per wanted name, in the order of `names`, empty where absent.
/// `type_name` is the record's name as Go's errors give it, package first
/// ("plugin.ResponseJSON"): "json: cannot unmarshal array into Go value of
/// type plugin.ResponseJSON", "json: cannot unmarshal number into Go struct
/// field ResponseJSON.plan of type string".
base::Result<std::vector<std::string>> ReadStringFields(std::string_view document, std::string_view type_name,
                                                        std::span<const std::string_view> names);

/// Go's words for a value of kind `kind` met where a record's string field
/// is: "json: cannot unmarshal number into Go struct field RECORD.FIELD of
/// type string", `field` the path to it as Go gives it.
std::string StringFieldTypeError(Kind kind, std::string_view record, std::string_view field);

/// Whether `key` equals `name` (lower-case ASCII) without regard to letter
/// case, as Unicode's simple case folding decides it: so "K" and the Kelvin
/// sign match "k", and "S" and the long s (U+017F) match "s".
bool EqualFold(std::string_view key, std::string_view name);

}  // namespace json
