// Reading strict DER: one-byte tags, definite minimal lengths. OpenSSL reads
// more than that; whatever this reader refuses, the CA bundle scanner leaves
// to OpenSSL.
#pragma once

#include <optional>
#include <string_view>

namespace http::der {

struct Tlv {
  unsigned char tag = 0;
  std::string_view content;
  std::string_view whole;  // tag, length and content
};

/// The element at the start of `in`, which is then advanced past it.
std::optional<Tlv> Take(std::string_view& in);
/// The same, only if the element has that tag.
std::optional<Tlv> Take(std::string_view& in, unsigned char tag);

/// An INTEGER in its shortest form.
bool IsInteger(const Tlv& tlv);
/// An OBJECT IDENTIFIER in its shortest form.
bool IsOid(const Tlv& tlv);
/// A BIT STRING's content: its count of unused bits first.
bool IsBitString(std::string_view content);
/// A UTCTime or GeneralizedTime of whole seconds in UTC.
bool IsTime(const Tlv& tlv);
/// Every element of a constructed value's content well formed, all the
/// way down.
bool IsWellFormed(std::string_view content);

}  // namespace http::der
