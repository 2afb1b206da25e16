#include "platform/http/der.h"

#include <algorithm>
#include <cstddef>

namespace http::der {
namespace {

// A length byte with this bit set counts the length's bytes that follow
// (in its low bits); a subidentifier byte of an OID with it set has more
// bytes after it; an integer's first byte with it set is negative.
constexpr unsigned char kHighBit = 0x80;
constexpr unsigned char kLengthCountMask = 0x7f;
// Lengths of up to 4 bytes (they fit a 32-bit size_t) and values nested up
// to 16 deep: far beyond any certificate's.
constexpr std::size_t kMaxLengthBytes = 4;
constexpr int kMaxDepth = 16;

}  // namespace

std::optional<Tlv> Take(std::string_view& in) {
  if (in.size() < 2) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  Tlv tlv;
  tlv.tag = byte(0);
  if ((tlv.tag & kTagNumberMask) == kTagNumberMask) return std::nullopt;
  std::size_t length = byte(1);
  std::size_t header = 2;
  if (length & kHighBit) {
    const std::size_t count = length & kLengthCountMask;
    if (count == 0 || count > kMaxLengthBytes || in.size() < 2 + count || byte(2) == 0) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(2 + i);
    if (length < kHighBit) return std::nullopt;  // fits the short form
    header += count;
  }
  if (in.size() - header < length) return std::nullopt;
  tlv.content = in.substr(header, length);
  tlv.whole = in.substr(0, header + length);
  in.remove_prefix(header + length);
  return tlv;
}

std::optional<Tlv> Take(std::string_view& in, unsigned char tag) {
  if (in.empty() || static_cast<unsigned char>(in[0]) != tag) return std::nullopt;
  return Take(in);
}

bool IsInteger(const Tlv& tlv) {
  const std::string_view c = tlv.content;
  if (tlv.tag != kInteger || c.empty()) return false;
  if (c.size() > 1) {
    const auto first = static_cast<unsigned char>(c[0]), second = static_cast<unsigned char>(c[1]);
    if ((first == 0x00 && !(second & kHighBit)) || (first == 0xff && (second & kHighBit))) return false;
  }
  return true;
}

bool IsOid(const Tlv& tlv) {
  const std::string_view c = tlv.content;
  if (tlv.tag != kObjectIdentifier || c.empty() || (static_cast<unsigned char>(c.back()) & kHighBit)) return false;
  bool starts = true;
  for (const char ch : c) {
    const auto b = static_cast<unsigned char>(ch);
    if (starts && b == kHighBit) return false;  // a leading zero digit
    starts = !(b & kHighBit);
  }
  return true;
}

bool IsBitString(std::string_view content) { return !content.empty() && static_cast<unsigned char>(content[0]) <= 7; }

bool IsTime(const Tlv& tlv) {
  const std::size_t digits = tlv.tag == kUtcTime ? 12 : tlv.tag == kGeneralizedTime ? 14 : 0;
  if (digits == 0 || tlv.content.size() != digits + 1 || tlv.content.back() != 'Z') return false;
  return std::all_of(tlv.content.begin(), tlv.content.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

bool isWellFormed(std::string_view in, int depth) {
  if (depth > kMaxDepth) return false;
  while (!in.empty()) {
    const auto tlv = Take(in);
    if (!tlv) return false;
    if ((tlv->tag & kConstructed) && !isWellFormed(tlv->content, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool IsWellFormed(std::string_view content) { return isWellFormed(content, 0); }

}  // namespace http::der
