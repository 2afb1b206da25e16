// The gob decoder: reads the values of one stream, with the type
// definitions the peer sends along, into C++ values or past them.
//
// Values are read by the rules of the format: struct fields by name,
// fields missing from the stream keep their zero value, and fields or whole
// values the reader does not want are walked and dropped. Anything malformed
// (a truncated message, an impossible length or count, an unknown type id, a
// type definition that contradicts itself or lists more than
// kMaxStructFields fields, definitions that hold more than kMaxDefinedBytes
// in all, a value of the wrong kind for its destination, nesting deeper than
// kMaxDepth) is an error that names the fault. A faulty definition is refused
// at its first fault, so what is held stays within a small multiple of the
// message. Not thread-safe; one decoder per stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/error.h"
#include "platform/cfplugin/gob/message_reader.h"
#include "platform/cfplugin/gob/schema.h"
#include "platform/cfplugin/gob/types.h"
#include "platform/cfplugin/gob/wire.h"

namespace cfplugin::gob {

inline constexpr int kMaxDepth = 100;

/// Reads the values of one stream, each after the type definitions sent
/// before it.
class Decoder {
 public:
  explicit Decoder(ByteStream& stream) : messages_(stream) {}

  /// Reads the next value of the stream into `out`.
  template <class T>
  base::Status Decode(T& out) {
    return Next([&](TypeId id) { ReadTop(id, out); });
  }

  /// Reads the next value of the stream and drops it.
  base::Status Skip() {
    return Next([&](TypeId id) { SkipTop(id); });
  }

 private:
  // Counts the nesting of compound values, to bound the recursion.
  class Nesting {
   public:
    explicit Nesting(Decoder& decoder) : decoder_(decoder) {
      if (++decoder_.depth_ > kMaxDepth)
        decoder_.in_.Fail("gob: values nested deeper than " + std::to_string(kMaxDepth));
    }
    ~Nesting() { --decoder_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Decoder& decoder_;
  };

  template <class ReadValue>
  base::Status Next(ReadValue read_value) {
    // The stream's own error when it ends here, so that a clean end keeps
    // its kind.
    TRY_ASSIGN(const Bytes message, messages_.Next());
    in_ = Cursor(message);
    const TypeId id = DefinitionsThenValueType(false);
    if (in_.ok()) read_value(id);
    return Finish();
  }

  /// Takes in the type definitions that come before a value, at the top of
  /// a message or inside an interface value, and returns the value's type id.
  TypeId DefinitionsThenValueType(bool in_interface);
  base::Status Finish();

  /// Reads a value as it appears at the top of a message or inside an
  /// interface: a value that is not a struct comes after a zero byte.
  template <class T>
  void ReadTop(TypeId id, T& out) {
    if (ReadSingletonMark(id)) Read(id, out);
  }
  void SkipTop(TypeId id) {
    if (ReadSingletonMark(id)) SkipValue(id);
  }

  /// Walks a value of any type without keeping it.
  void SkipValue(TypeId id);

  void Read(TypeId id, bool& out);
  void Read(TypeId id, std::int64_t& out);
  void Read(TypeId id, std::uint64_t& out);
  void Read(TypeId id, double& out);
  void Read(TypeId id, std::string& out);

  template <class T>
  void Read(TypeId id, std::vector<T>& out) {
    const WireType* type = Expect(id, Kind::kSlice, "a slice");
    if (type == nullptr) return;
    Nesting nesting(*this);
    const std::uint64_t count = in_.ItemCount();
    out.clear();
    for (std::uint64_t i = 0; i < count && in_.ok(); ++i) Read(type->element, out.emplace_back());
  }

  template <class K, class V>
  void Read(TypeId id, std::map<K, V>& out) {
    const WireType* type = Expect(id, Kind::kMap, "a map");
    if (type == nullptr) return;
    Nesting nesting(*this);
    const std::uint64_t count = in_.ItemCount();
    for (std::uint64_t i = 0; i < count && in_.ok(); ++i) {
      K key{};
      Read(type->key, key);
      Read(type->element, out[std::move(key)]);
    }
  }

  template <Described T>
  void Read(TypeId id, T& out) {
    const WireType* type = Expect(id, Kind::kStruct, Schema<T>::name);
    if (type == nullptr) return;
    Nesting nesting(*this);
    ForEachField(*type, [&](const FieldType& field) {
      const bool wanted = std::apply(
          [&](const auto&... local) {
            return ((local.name == field.name && (ReadField(field, out.*local.member), true)) || ...);
          },
          Schema<T>::fields);
      if (!wanted) SkipValue(field.type);
    });
  }

  template <class T>
  void ReadField(const FieldType& field, T& out) {
    path_.push_back(field.name);
    Read(field.type, out);
    path_.pop_back();
  }

  /// Calls `on_field` for each field present in a struct value of `type`.
  template <class OnField>
  void ForEachField(const WireType& type, OnField on_field) {
    std::size_t next = 0;  // the lowest field number the next delta may reach
    while (in_.ok()) {
      const std::uint64_t delta = in_.Uint();
      if (delta == 0) return;
      if (delta > type.fields.size() - next) {
        in_.Fail("gob: field number out of range in a value of " + gob::Describe(type));
        return;
      }
      next += static_cast<std::size_t>(delta);
      on_field(type.fields[next - 1]);
    }
  }

  bool ReadSingletonMark(TypeId id);
  void SkipInterface();
  /// The type of `id` when it is of `kind`; otherwise fails and returns null.
  const WireType* Expect(TypeId id, Kind kind, std::string_view wanted);

  MessageReader messages_;
  TypeTable types_;
  Cursor in_{Bytes()};  // the message being read, at the next item
  int depth_ = 0;
  std::vector<std::string_view> path_;  // the fields being read, for error messages
};

}  // namespace cfplugin::gob
