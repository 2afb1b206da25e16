// Reading strict DER: one-byte tags, definite minimal lengths. OpenSSL reads
// more than that; whatever this reader refuses, the CA bundle scanner leaves
// to OpenSSL.
#pragma once

#include <optional>
#include <string_view>

namespace http::der {

// The tags this reader and its callers meet (X.690; X.509's context tags).
inline constexpr unsigned char kBoolean = 0x01;
inline constexpr unsigned char kInteger = 0x02;
inline constexpr unsigned char kBitString = 0x03;
inline constexpr unsigned char kOctetString = 0x04;
inline constexpr unsigned char kNull = 0x05;
inline constexpr unsigned char kObjectIdentifier = 0x06;
inline constexpr unsigned char kUtcTime = 0x17;
inline constexpr unsigned char kGeneralizedTime = 0x18;
inline constexpr unsigned char kSequence = 0x30;  // constructed
// A tag's bits: its constructed flag, and the tag number that says the
// number follows in further bytes (a form this reader refuses).
inline constexpr unsigned char kConstructed = 0x20;
inline constexpr unsigned char kTagNumberMask = 0x1f;
// The context-specific tags of a TBSCertificate: [0] EXPLICIT version,
// [1] and [2] IMPLICIT unique identifiers, [3] EXPLICIT extensions.
inline constexpr unsigned char kCertificateVersion = 0xa0;
inline constexpr unsigned char kIssuerUniqueId = 0x81;
inline constexpr unsigned char kSubjectUniqueId = 0x82;
inline constexpr unsigned char kCertificateExtensions = 0xa3;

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
