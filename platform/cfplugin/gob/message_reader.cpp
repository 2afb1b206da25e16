/*
 * Cuts a byte stream into length-prefixed messages. Next decodes the count a byte at a time and
 * then copies the payload in chunks, both from one shared buffer. Fill overwrites that buffer from
 * its start, so it may run only once begin_ has reached end_. Bytes beyond the current message
 * stay buffered for the next call, so one read can serve several messages.
 */
#include "platform/cfplugin/gob/message_reader.h"

#include <algorithm>
#include <string>

namespace cfplugin::gob {

base::Status MessageReader::Fill() {
  TRY_ASSIGN(const std::size_t count, stream_.Read(buffer_));
  if (count == 0) return base::Error(std::string(kEndOfStream), base::Error::Kind::kEndOfStream);
  begin_ = 0;
  end_ = count;
  return {};
}

base::Result<std::uint8_t> MessageReader::NextByte() {
  if (begin_ == end_) TRY(Fill());
  return buffer_[begin_++];
}

base::Result<Bytes> MessageReader::Next() {
  // Only an end before the first count byte is clean; after that it becomes a plain error.
  const auto inside = [](const base::Error& error) {
    return error.kind() == base::Error::Kind::kEndOfStream
               ? base::Error("gob: the connection was closed inside a message")
               : error;
  };
  // The count is a gob unsigned integer: one byte, or a negated byte count
  // followed by that many big-endian bytes.
  TRY_ASSIGN(const std::uint8_t first, NextByte());
  std::uint64_t length = first;
  if (first >= 0x80) {
    // For example, 0xFE gives a width of 2, and the bytes 01 00 after it a length of 256.
    const unsigned width = 256 - first;
    if (width > 8) return base::Error("gob: invalid message length");
    length = 0;
    for (unsigned i = 0; i < width; ++i) {
      auto byte = NextByte();
      if (!byte) return inside(byte.error());
      length = (length << 8) | *byte;
    }
  }
  if (length == 0) return base::Error("gob: empty message");
  if (length > kMaxMessageSize)
    return base::Error("gob: a message of " + std::to_string(length) + " bytes exceeds the limit of " +
                       std::to_string(kMaxMessageSize));

  message_.clear();
  while (message_.size() < length) {
    if (begin_ == end_) {
      if (auto filled = Fill(); !filled) return inside(filled.error());
    }
    const std::size_t take = std::min<std::uint64_t>(end_ - begin_, length - message_.size());
    message_.insert(message_.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                    buffer_.begin() + static_cast<std::ptrdiff_t>(begin_ + take));
    begin_ += take;
  }
  return Bytes(message_);
}

}  // namespace cfplugin::gob
