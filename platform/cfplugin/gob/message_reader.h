// Splits a byte stream into gob messages, each sent as a byte count followed
// by that many bytes.
//
// Memory grows with the bytes that actually arrive, never with the count a
// peer claims, and no message may exceed kMaxMessageSize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/error.h"
#include "platform/cfplugin/gob/wire.h"

namespace cfplugin::gob {

/// A source of bytes, such as a socket.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  /// Reads at least one byte into `into`; returns 0 at the end of the stream.
  virtual base::Result<std::size_t> Read(std::span<std::uint8_t> into) = 0;
};

inline constexpr std::uint64_t kMaxMessageSize = 64 << 20;

/// The message of Next's error of kind kEndOfStream, when the stream ended
/// cleanly between two messages.
inline constexpr std::string_view kEndOfStream = "the connection was closed";

class MessageReader {
 public:
  explicit MessageReader(ByteStream& stream) : stream_(stream) {}

  /// The next message, valid until the next call. At the end of the stream
  /// the error is of kind kEndOfStream; a stream that ends inside a
  /// message, or a message over the size limit, gives another error.
  base::Result<Bytes> Next();

 private:
  base::Result<std::uint8_t> NextByte();
  base::Status Fill();

  ByteStream& stream_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(4096);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::vector<std::uint8_t> message_;
};

}  // namespace cfplugin::gob
