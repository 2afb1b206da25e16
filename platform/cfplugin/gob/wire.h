// The primitives of the gob wire format: unsigned and signed integers,
// floats, bools and counted byte strings.
//
// Cursor reads them from one received message. Its first failure sticks: the
// message is treated as exhausted from then on, every later read yields a zero
// value, and the first error's message is kept for the caller. This keeps the
// decoders free of checks after every read while never reading past the
// message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cfplugin::gob {

using Bytes = std::span<const std::uint8_t>;

class Cursor {
 public:
  explicit Cursor(Bytes bytes) : rest_(bytes) {}

  std::uint64_t Uint();
  std::int64_t Int();
  double Float();
  bool Bool() { return Uint() != 0; }
  /// A byte count followed by that many bytes; a view into the message.
  Bytes Counted();
  std::string_view CountedString();
  /// The next `n` bytes, or a failure if fewer remain.
  Bytes Take(std::uint64_t n);
  /// A count of items that each take at least one byte, so it can never
  /// exceed what remains of the message.
  std::uint64_t ItemCount();

  /// Goes on reading in the next message, once this one is used up.
  void Continue(Bytes next) {
    if (ok()) rest_ = next;
  }

  void Fail(std::string message);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t remaining() const { return rest_.size(); }

 private:
  Bytes rest_;
  std::string error_;
};

/// Appends gob primitives to a byte buffer: the integers and counted strings,
/// all that the records the plugin sends hold (no bool, no float).
class Writer {
 public:
  void Uint(std::uint64_t value);
  void Int(std::int64_t value);
  void Counted(std::string_view bytes);

  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace cfplugin::gob
