// A walk over one JSON document that checks its syntax and builds nothing.
//
// The scanner reports each key and value to a visitor as a view into the
// document, so that a reader can take the few values it wants and pay
// nothing for the others: a gigabyte string that nobody wants is passed over,
// not copied. Strings are read as Go reads them: bytes that are not UTF-8, and
// \u escapes of lone surrogates, are each one U+FFFD when a string is decoded,
// not errors. Nesting costs one bit per level, without recursion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

enum class Kind { kNull, kBool, kNumber, kText, kObject, kArray };

/// "null", "bool", "number", "string", "object", "array".
std::string_view KindName(Kind kind);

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
/// around it at most. Returns whether it is; on a syntax error, the walk
/// stops there and `error_offset`, if given, receives where.
bool Scan(std::string_view document, Visitor& visitor, std::size_t* error_offset = nullptr);

/// The string a string token stands for (`token` with or without its quotes),
/// escapes decoded; bytes that are not UTF-8 and lone surrogates each
/// become U+FFFD.
std::string DecodeText(std::string_view token);

}  // namespace json
