#include "platform/cfplugin/socket.h"

namespace cfplugin {

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

LoopbackConnection::~LoopbackConnection() { Close(); }

void LoopbackConnection::Close() {
  if (handle_ != kClosed) ReleaseHandle(handle_);
  handle_ = kClosed;
}

}  // namespace cfplugin
