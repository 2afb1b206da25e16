// The gob encoder: writes C++ values as a gob stream that Go's decoder
// reads into its own types.
//
// Each type is defined once per stream, in a message of its own before the
// first value that needs it. Struct fields with zero values are left out,
// as the format asks; nested structs are always sent. Not thread-safe; one
// encoder per stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <vector>

#include "platform/cfplugin/gob/schema.h"
#include "platform/cfplugin/gob/types.h"
#include "platform/cfplugin/gob/wire.h"

namespace cfplugin::gob {

class Encoder {
 public:
  /// Appends to `out` the definitions of the types of `value` not yet sent
  /// on this stream, then the message holding `value`.
  template <class T>
  void Encode(const T& value, std::vector<std::uint8_t>& out) {
    const TypeId id = Define<T>(out);
    Writer message;
    message.Int(id);
    if constexpr (!Described<T>) message.Uint(0);  // values that are not structs follow a zero byte
    Write(value, message);
    AppendMessage(message, out);
  }

 private:
  template <class T>
  struct IsVector : std::false_type {};
  template <class T>
  struct IsVector<std::vector<T>> : std::true_type {};
  template <class T>
  struct IsMap : std::false_type {};
  template <class K, class V>
  struct IsMap<std::map<K, V>> : std::true_type {};

  /// The id of T on this stream, defining it first when needed.
  template <class T>
  TypeId Define(std::vector<std::uint8_t>& out) {
    if constexpr (std::is_same_v<T, bool>) return id::kBool;
    else if constexpr (std::is_same_v<T, std::int64_t>) return id::kInt;
    else if constexpr (std::is_same_v<T, std::uint64_t>) return id::kUint;
    else if constexpr (std::is_same_v<T, double>) return id::kFloat;
    else if constexpr (std::is_same_v<T, std::string>) return id::kString;
    else {
      if (const auto sent = sent_.find(typeid(T)); sent != sent_.end()) return sent->second;
      WireType type;
      if constexpr (IsVector<T>::value) {
        type.kind = Kind::kSlice;
        type.element = Define<typename T::value_type>(out);
      } else if constexpr (IsMap<T>::value) {
        type.kind = Kind::kMap;
        type.key = Define<typename T::key_type>(out);
        type.element = Define<typename T::mapped_type>(out);
      } else {
        static_assert(Described<T>, "a type without a gob::Schema");
        type.kind = Kind::kStruct;
        type.name = std::string(Schema<T>::name);
        std::apply([&](const auto&... field) { (AddField(type, field, out), ...); }, Schema<T>::fields);
      }
      const TypeId id = next_id_++;
      sent_.emplace(typeid(T), id);
      Writer message;
      message.Int(-id);
      WriteDefinition(id, type, message);
      AppendMessage(message, out);
      return id;
    }
  }

  template <class Record, class Member>
  void AddField(WireType& type, const Field<Record, Member>& field, std::vector<std::uint8_t>& out) {
    type.fields.push_back({std::string(field.name), Define<Member>(out)});
  }

  static void Write(bool value, Writer& out) { out.Bool(value); }
  static void Write(std::int64_t value, Writer& out) { out.Int(value); }
  static void Write(std::uint64_t value, Writer& out) { out.Uint(value); }
  static void Write(double value, Writer& out) { out.Float(value); }
  static void Write(const std::string& value, Writer& out) { out.Counted(value); }

  template <class T>
  static void Write(const std::vector<T>& values, Writer& out) {
    out.Uint(values.size());
    for (const T& value : values) Write(value, out);
  }

  template <class K, class V>
  static void Write(const std::map<K, V>& values, Writer& out) {
    out.Uint(values.size());
    for (const auto& [key, value] : values) {
      Write(key, out);
      Write(value, out);
    }
  }

  template <Described T>
  static void Write(const T& record, Writer& out) {
    int previous = -1;
    int index = 0;
    const auto write_field = [&](const auto& field) {
      const auto& value = record.*field.member;
      if (!IsZero(value)) {
        out.Uint(static_cast<std::uint64_t>(index - previous));  // fields travel as deltas of their numbers
        Write(value, out);
        previous = index;
      }
      ++index;
    };
    std::apply([&](const auto&... field) { (write_field(field), ...); }, Schema<T>::fields);
    out.Uint(0);
  }

  template <class T>
  static bool IsZero(const T& value) {
    if constexpr (Described<T>) return false;
    else if constexpr (IsVector<T>::value || IsMap<T>::value || std::is_same_v<T, std::string>) return value.empty();
    else return value == T{};
  }

  static void AppendMessage(Writer& message, std::vector<std::uint8_t>& out) {
    Writer length;
    length.Uint(message.bytes().size());
    out.insert(out.end(), length.bytes().begin(), length.bytes().end());
    out.insert(out.end(), message.bytes().begin(), message.bytes().end());
  }

  std::map<std::type_index, TypeId> sent_;
  TypeId next_id_ = id::kFirstUser;
};

}  // namespace cfplugin::gob
