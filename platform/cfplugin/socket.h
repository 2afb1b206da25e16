// A TCP connection to a port on 127.0.0.1, where the CLI serves its plugins.
//
// The same interface has a POSIX implementation (socket-posix.cpp, with
// what Linux and macOS spell differently in socket-linux.cpp and
// socket-macos.cpp) and a Winsock one (socket-win32.cpp). Errors read the way Go's network errors
// do, such as "dial tcp 127.0.0.1:4000: connect: connection refused".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/error.h"
#include "platform/cfplugin/gob/message_reader.h"

namespace cfplugin {

class LoopbackConnection : public gob::ByteStream {
 public:
  static base::Result<LoopbackConnection> Dial(std::uint16_t port);

  LoopbackConnection(LoopbackConnection&& other) noexcept;
  ~LoopbackConnection() override;

  base::Status WriteAll(std::span<const std::uint8_t> bytes);
  base::Result<std::size_t> Read(std::span<std::uint8_t> into) override;

 private:
  explicit LoopbackConnection(std::intptr_t handle) : handle_(handle) {}
  void Close();
  static void ReleaseHandle(std::intptr_t handle);  // per platform

  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

}  // namespace cfplugin
