// A ByteStream over bytes in memory, for reading recorded gob streams.
#pragma once

#include <algorithm>
#include <cstring>

#include "platform/cfplugin/gob/message_reader.h"

namespace cfplugin::gob {

class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(Bytes bytes) : rest_(bytes) {}

  base::Result<std::size_t> Read(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min(into.size(), rest_.size());
    if (count != 0) std::memcpy(into.data(), rest_.data(), count);
    rest_ = rest_.subspan(count);
    return count;
  }

 private:
  Bytes rest_;
};

}  // namespace cfplugin::gob
