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
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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

  /// The id of T on this stream, defining it first when needed. As Go's
  /// encoder does, a type takes its id before the types it is made of, and
  /// its definition goes before theirs; so a record may contain itself.
  template <class T>
  TypeId Define(std::vector<std::uint8_t>& out) {
    const TypeId id = Assign<T>();
    Send<T>(out);
    return id;
  }

  /// The id of a basic type, or 0. Only those the plugin's records hold: no
  /// record it sends has a bool or a float.
  template <class T>
  static constexpr TypeId BasicId() {
    if constexpr (std::is_same_v<T, std::int64_t>) return id::kInt;
    else if constexpr (std::is_same_v<T, std::uint64_t>) return id::kUint;
    else if constexpr (std::is_same_v<T, std::string>) return id::kString;
    else return 0;
  }

  /// Calls `visit(std::type_identity<C>())` for each type C that T is made of.
  template <class T, class Visit>
  static void ForEachPart(Visit visit) {
    if constexpr (IsVector<T>::value) {
      visit(std::type_identity<typename T::value_type>());
    } else if constexpr (IsMap<T>::value) {
      visit(std::type_identity<typename T::key_type>());
      visit(std::type_identity<typename T::mapped_type>());
    } else {
      static_assert(Described<T>, "a type without a gob::Schema");
      std::apply([&](const auto&... field) { (visit(PartOf(field)), ...); }, Schema<T>::fields);
    }
  }

  template <class Record, class Member>
  static std::type_identity<Member> PartOf(const Field<Record, Member>&) {
    return {};
  }

  /// Gives T and, depth first, the types it is made of their ids.
  template <class T>
  TypeId Assign() {
    if constexpr (BasicId<T>() != 0) {
      return BasicId<T>();
    } else {
      if (const auto known = ids_.find(typeid(T)); known != ids_.end()) return known->second;
      const TypeId id = next_id_++;
      ids_.emplace(typeid(T), id);
      ForEachPart<T>([&]<class Part>(std::type_identity<Part>) { Assign<Part>(); });
      return id;
    }
  }

  /// Sends the definitions of T and of the types it is made of, depth
  /// first, that this stream has not had yet.
  template <class T>
  void Send(std::vector<std::uint8_t>& out) {
    if constexpr (BasicId<T>() == 0) {
      if (!sent_.insert(typeid(T)).second) return;
      WireType type;
      if constexpr (IsVector<T>::value) {
        type.kind = Kind::kSlice;
        type.element = Assign<typename T::value_type>();
      } else if constexpr (IsMap<T>::value) {
        type.kind = Kind::kMap;
        type.key = Assign<typename T::key_type>();
        type.element = Assign<typename T::mapped_type>();
      } else {
        type.kind = Kind::kStruct;
        type.name = std::string(Schema<T>::name);
        std::apply([&](const auto&... field) { (AddField(type, field), ...); }, Schema<T>::fields);
      }
      const TypeId id = Assign<T>();
      Writer message;
      message.Int(-id);
      WriteDefinition(id, type, message);
      AppendMessage(message, out);
      ForEachPart<T>([&]<class Part>(std::type_identity<Part>) { Send<Part>(out); });
    }
  }

  template <class Record, class Member>
  void AddField(WireType& type, const Field<Record, Member>& field) {
    type.fields.push_back({std::string(field.name), Assign<Member>()});
  }

  static void Write(std::int64_t value, Writer& out) { out.Int(value); }
  static void Write(std::uint64_t value, Writer& out) { out.Uint(value); }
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

  std::map<std::type_index, TypeId> ids_;
  std::set<std::type_index> sent_;
  TypeId next_id_ = id::kFirstUser;
};

}  // namespace cfplugin::gob
