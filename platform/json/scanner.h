// A walk over one JSON document that checks its syntax and builds nothing.
//
// The scanner reports each key and value to a visitor as a view into the
// document, so that a reader can take the few values it wants and pay
// nothing for the others: a gigabyte string that nobody wants is passed over,
// not copied. Strings are read as Go reads them: bytes that are not UTF-8, and
// \u escapes of lone surrogates, are each one U+FFFD when a string is decoded,
// not errors. Nesting costs one bit per level, without recursion.
//
// Errors are worded as Go's encoding/json words them, so that a user reads
// the same as from the CLI's own reader; nesting deeper than any response the
// program reads comes near is one of them.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace json {

enum class Kind { kNull, kBool, kNumber, kString, kObject, kArray };

/// "null", "bool", "number", "string", "object", "array".
std::string_view KindName(Kind kind);

/// The deepest nesting of arrays and objects a document may have: Go's
/// reader's, so that what the CLI's reader takes is taken here too. The
/// responses read here nest fewer than ten levels.
inline constexpr std::size_t kMaxDepth = 10000;
/// The most bytes one character of a JSON string takes as written: a \u
/// escape. A string token longer than six times a string's length cannot
/// decode to it.
inline constexpr std::size_t kLongestEscape = 6;
/// For a walk that must see the whole of any document, as the trace's.
inline constexpr std::size_t kNoDepthLimit = std::numeric_limits<std::size_t>::max();

/// Told of the document's parts in order. Views point into the document.
class Visitor {
 public:
  virtual ~Visitor() = default;
  /// The key of an object's member, between its quotes, as written.
  virtual void Key(std::string_view raw) = 0;
  /// A scalar value: `token` as written, a string with its quotes; `begin` is
  /// its offset in the document.
  virtual void Scalar(Kind kind, std::string_view token, std::size_t begin) = 0;
  /// An object or array opens at offset `begin`...
  virtual void Open(Kind kind, std::size_t begin) = 0;
  /// ...and closes just before offset `end`.
  virtual void Close(std::size_t end) = 0;
};

/// Walks `document`, which must be exactly one JSON value with white space
/// around it at most, nested at most `max_depth` levels. On a syntax error
/// the walk stops there, and the error says what is wrong: "invalid
/// character 'x' looking for beginning of value", "unexpected end of JSON
/// input", "invalid character '[' exceeded max depth".
base::Status Scan(std::string_view document, Visitor& visitor, std::size_t max_depth = kMaxDepth);

/// The string a string token stands for (`token` with or without its quotes),
/// escapes decoded; bytes that are not UTF-8 and lone surrogates each
/// become U+FFFD.
std::string DecodeString(std::string_view token);

}  // namespace json
