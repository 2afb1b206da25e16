// A JSON value read where it lies: its kind and a view of its bytes in a
// document that has been checked whole.
//
// Members and elements are found by walking those bytes again when asked
// for, so that reading a few values out of a large document copies nothing
// but the strings taken out, and holds nothing per member or element: memory
// stays near the document's own size whatever the document holds. Keys
// match as Go's decoder matches a record's fields: without regard to letter
// case (EqualFold). A key given more than once is read as Go's decoder fills
// one record from it: every occurrence in order, into the same member, so
// that an object given twice adds up member by member and a later null
// leaves a string or an object as it was.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/scanner.h"

namespace json {

class Value {
 public:
  /// The top-level value of `document`, which must be exactly one JSON
  /// value, white space around it aside (see Scan for the errors). The
  /// value views the document, which must outlive it.
  static base::Result<Value> Parse(std::string_view document);

  Kind kind() const { return kind_; }

  /// Calls `each` with every value at the end of a path of member names
  /// (lower-case ASCII), in document order: the path is followed through
  /// every occurrence of each member that is an object, and passes by the
  /// others (null, or a value that is not an object).
  void ForEachAt(std::initializer_list<std::string_view> path, const std::function<void(const Value&)>& each) const;

  /// The last of those values that is not null, which is what a string
  /// member holds once Go's decoder has read them all; nullopt where there
  /// is none. An object given twice is added up only along one path, so
  /// ask for the whole path in one call. An array is taken whole: how Go's
  /// decoder fills a list given twice differs between its versions.
  std::optional<Value> At(std::initializer_list<std::string_view> path) const;

  /// Calls `each` with every element of an array, in order; with nothing
  /// for any other value.
  void ForEachElement(const std::function<void(const Value&)>& each) const;

  /// The value of a JSON string, decoded as DecodeString does; empty for any
  /// other value.
  std::string String() const;

  /// Whether this is a JSON string that decodes to exactly `text`.
  bool Is(std::string_view text) const;

 private:
  Value(Kind kind, std::string_view token) : kind_(kind), token_(token) {}

  /// Calls `each` with every occurrence of the member `name` of an object;
  /// with nothing for any other value.
  void forEachMember(std::string_view name, const std::function<void(const Value&)>& each) const;

  void forEachAt(const std::string_view* name, const std::string_view* end,
                 const std::function<void(const Value&)>& each) const;

  Kind kind_;
  std::string_view token_;  // the value as written
};

}  // namespace json
