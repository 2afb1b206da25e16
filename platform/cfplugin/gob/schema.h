// How a C++ record maps onto a gob struct: its type name and its fields, by
// the names the peer uses for them.
//
// A record takes part in encoding and decoding once Schema is specialised
// for it:
//
//   template <> struct gob::Schema<VersionType> {
//     static constexpr std::string_view name = "VersionType";
//     static constexpr auto fields = std::tuple{
//         gob::Field{"Major", &VersionType::Major}, ...};
//   };
//
// Gob matches fields by name, so the order of the list is the order in which
// fields are sent, and fields the peer adds or leaves out do no harm.
#pragma once

#include <string_view>
#include <tuple>

namespace cfplugin::gob {

template <class Record, class Member>
struct Field {
  std::string_view name;
  Member Record::*member;
};

template <class Record, class Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;

template <class Record>
struct Schema;

template <class T>
concept Described = requires {
  Schema<T>::name;
  Schema<T>::fields;
};

}  // namespace cfplugin::gob
