#include "platform/http/der.h"

#include <algorithm>
#include <cstddef>

namespace http::der {

std::optional<Tlv> Take(std::string_view& in) {
  if (in.size() < 2) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  Tlv tlv;
  tlv.tag = byte(0);
  if ((tlv.tag & 0x1f) == 0x1f) return std::nullopt;
  std::size_t length = byte(1);
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t count = length & 0x7f;
    if (count == 0 || count > 4 || in.size() < 2 + count || byte(2) == 0) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(2 + i);
    if (length < 0x80) return std::nullopt;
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
  if (tlv.tag != 0x02 || c.empty()) return false;
  if (c.size() > 1) {
    const auto first = static_cast<unsigned char>(c[0]), second = static_cast<unsigned char>(c[1]);
    if ((first == 0x00 && !(second & 0x80)) || (first == 0xff && (second & 0x80))) return false;
  }
  return true;
}

bool IsOid(const Tlv& tlv) {
  const std::string_view c = tlv.content;
  if (tlv.tag != 0x06 || c.empty() || (static_cast<unsigned char>(c.back()) & 0x80)) return false;
  bool starts = true;
  for (const char ch : c) {
    const auto b = static_cast<unsigned char>(ch);
    if (starts && b == 0x80) return false;
    starts = !(b & 0x80);
  }
  return true;
}

bool IsBitString(std::string_view content) { return !content.empty() && static_cast<unsigned char>(content[0]) <= 7; }

bool IsTime(const Tlv& tlv) {
  const std::size_t digits = tlv.tag == 0x17 ? 12 : tlv.tag == 0x18 ? 14 : 0;
  if (digits == 0 || tlv.content.size() != digits + 1 || tlv.content.back() != 'Z') return false;
  return std::all_of(tlv.content.begin(), tlv.content.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

bool isWellFormed(std::string_view in, int depth) {
  if (depth > 16) return false;
  while (!in.empty()) {
    const auto tlv = Take(in);
    if (!tlv) return false;
    if ((tlv->tag & 0x20) && !isWellFormed(tlv->content, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool IsWellFormed(std::string_view content) { return isWellFormed(content, 0); }

}  // namespace http::der
