// Gob type descriptions: the predefined basic types and the types a peer
// defines on its stream, and how type definitions are read and written.
//
// Type ids are valid for one stream (one direction of one connection), so a
// TypeTable belongs to one decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cfplugin/gob/wire.h"

namespace cfplugin::gob {

using TypeId = std::int64_t;

enum class Kind {
  kBool,
  kInt,
  kUint,
  kFloat,
  kBytes,
  kString,
  kComplex,
  kInterface,
  kArray,
  kSlice,
  kStruct,
  kMap,
  kEncoded,  // a type that sends its own encoding (GobEncoder, BinaryMarshaler, TextMarshaler)
};

/// The ids the format predefines for its basic types.
namespace id {
inline constexpr TypeId kBool = 1;
inline constexpr TypeId kInt = 2;
inline constexpr TypeId kUint = 3;
inline constexpr TypeId kFloat = 4;
inline constexpr TypeId kBytes = 5;
inline constexpr TypeId kString = 6;
inline constexpr TypeId kComplex = 7;
inline constexpr TypeId kInterface = 8;
/// The first id an encoder assigns to a type of its own.
inline constexpr TypeId kFirstUser = 65;
}  // namespace id

/// The most fields a struct definition may list. The CLI's types have a
/// dozen fields at most and Go programs rarely declare more than a few
/// hundred, so this is ample for any real peer; what the fields' names
/// may hold is bounded with the stream's definitions below.
inline constexpr std::uint64_t kMaxStructFields = 1024;

/// The most that the type definitions of one stream may hold, counted as
/// the bytes of their names and field tables. The CLI defines about a dozen
/// types on a stream, some 4 KB; this leaves room for twenty of the widest
/// definitions, while a stream of any number of them costs no more.
inline constexpr std::size_t kMaxDefinedBytes = std::size_t{1} << 20;

struct FieldType {
  std::string name;
  TypeId type = 0;
};

struct WireType {
  Kind kind = Kind::kStruct;
  std::string name;
  TypeId element = 0;             // array, slice, map
  TypeId key = 0;                 // map
  std::int64_t length = 0;        // array
  std::vector<FieldType> fields;  // struct
};

/// The types known on one stream: the basic ones and those the peer defined.
class TypeTable {
 public:
  /// The type of `id`, or null when the stream has not defined it.
  const WireType* Find(TypeId id) const;

  /// Reads a type definition (a wireType value) from the cursor and records
  /// it; `announced` is the negated id that came before it. Failures (a
  /// definition that contradicts itself, an id that is invalid, predefined
  /// or already defined, a struct field without a name or a type, more
  /// than kMaxStructFields fields, a definition that would take the
  /// stream's definitions past kMaxDefinedBytes) are left on the cursor.
  void ReadDefinition(TypeId announced, Cursor& in);

 private:
  std::map<TypeId, WireType> defined_;
  std::size_t held_ = 0;  // counted as kMaxDefinedBytes counts
};

/// A short description of a type for error messages, such as "string" or
/// "struct Request".
std::string Describe(const WireType& type);

/// Appends the wireType value that defines `type` under `id`.
void WriteDefinition(TypeId id, const WireType& type, Writer& out);

}  // namespace cfplugin::gob
