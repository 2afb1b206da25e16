/*
 * Decodes and encodes gob's basic values. A Cursor eats its message from the front through Uint
 * and Take, on which its other reads are built; a length or bound that does not fit goes to Fail,
 * which empties the view, so the integer reads that follow find nothing. A Writer does the
 * reverse, appending to one growing buffer, with Uint beneath both Int and Counted.
 */
#include "platform/cfplugin/gob/wire.h"

#include <bit>

namespace cfplugin::gob {
namespace {

// Takes the lowest byte first, so it ends up highest. The bits of 1.0, 0x3ff0000000000000, become
// 0xf03f, which needs three bytes on the wire instead of nine.
std::uint64_t byteSwap(std::uint64_t value) {
  std::uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i, value >>= 8) swapped = (swapped << 8) | (value & 0xff);
  return swapped;
}

}  // namespace

std::uint64_t Cursor::Uint() {
  if (rest_.empty()) {
    Fail("gob: unexpected end of message");
    return 0;
  }
  const std::uint8_t first = rest_[0];
  rest_ = rest_.subspan(1);
  if (first < 0x80) return first;
  // A byte count, negated, then that many big-endian bytes.
  const unsigned length = 256 - first;
  // First bytes 0xf8 to 0xff pass, standing for eight down to one bytes, so the value built below
  // cannot overflow 64 bits; 0x80 would ask for 128.
  if (length > 8) {
    Fail("gob: invalid integer length byte " + std::to_string(first));
    return 0;
  }
  if (rest_.size() < length) {
    Fail("gob: unexpected end of message inside an integer");
    return 0;
  }
  std::uint64_t value = 0;
  for (unsigned i = 0; i < length; ++i) value = (value << 8) | rest_[i];
  rest_ = rest_.subspan(length);
  return value;
}

std::int64_t Cursor::Int() {
  const std::uint64_t u = Uint();
  // Bit 0 says whether the rest is complemented.
  const std::uint64_t magnitude = u >> 1;
  // For u = 5 the magnitude is 2 and its complement is -3; for u = 4 the result is 2.
  return static_cast<std::int64_t>((u & 1) ? ~magnitude : magnitude);
}

double Cursor::Float() {
  // The float's bits travel byte-reversed, so the exponent goes first.
  return std::bit_cast<double>(byteSwap(Uint()));
}

Bytes Cursor::Take(std::uint64_t n) {
  if (n > rest_.size()) {
    Fail("gob: a length of " + std::to_string(n) + " exceeds the " + std::to_string(rest_.size()) +
         " bytes left in the message");
    return {};
  }
  const Bytes taken = rest_.first(static_cast<std::size_t>(n));
  rest_ = rest_.subspan(static_cast<std::size_t>(n));
  return taken;
}

Bytes Cursor::Counted() { return Take(Uint()); }

std::string_view Cursor::CountedString() {
  const Bytes bytes = Counted();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::uint64_t Cursor::ItemCount() {
  const std::uint64_t count = Uint();
  if (count > rest_.size()) {
    Fail("gob: a count of " + std::to_string(count) + " items exceeds the " + std::to_string(rest_.size()) +
         " bytes left in the message");
    // A count of zero keeps a caller's loop over the items from starting.
    return 0;
  }
  return count;
}

void Cursor::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  rest_ = {};
}

void Writer::Uint(std::uint64_t value) {
  if (value < 0x80) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  std::uint8_t big_endian[8];
  int length = 0;
  // 300 is 0x012c, so length becomes 2 and the bytes appended are 0xfe, 0x01, 0x2c.
  for (std::uint64_t v = value; v != 0; v >>= 8) ++length;
  for (int i = 0; i < length; ++i) big_endian[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
  bytes_.push_back(static_cast<std::uint8_t>(256 - length));
  bytes_.insert(bytes_.end(), big_endian, big_endian + length);
}

void Writer::Int(std::int64_t value) {
  const auto u = static_cast<std::uint64_t>(value);
  Uint(value < 0 ? (~u << 1) | 1 : u << 1);
}

void Writer::Counted(std::string_view bytes) {
  Uint(bytes.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

}  // namespace cfplugin::gob
