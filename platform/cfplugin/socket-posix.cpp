#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cfplugin/socket.h"
#include "platform/cfplugin/socket_posix_os.h"

namespace cfplugin {
namespace {

// strerror's message with a lower-case first letter, as Go prints it.
std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

base::Result<LoopbackConnection> LoopbackConnection::Dial(std::uint16_t port) {
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const int fd = posix_os::OpenStreamSocket();
  if (fd < 0) return base::Error("dial tcp " + address + ": socket: " + reason(errno));
  LoopbackConnection connection(fd);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return base::Error("dial tcp " + address + ": connect: " + reason(errno));
  // A call is written in one piece and answered at once; waiting to merge
  // small segments would only add latency.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return connection;
}

void LoopbackConnection::ReleaseHandle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

base::Status LoopbackConnection::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A peer that went away gives an error, not SIGPIPE (see OpenStreamSocket).
    const ssize_t written = ::send(static_cast<int>(handle_), bytes.data(), bytes.size(), posix_os::SendFlags());
    if (written < 0) {
      if (errno == EINTR) continue;
      return base::Error("write tcp: " + reason(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

base::Result<std::size_t> LoopbackConnection::Read(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t count = ::recv(static_cast<int>(handle_), into.data(), into.size(), 0);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return base::Error("read tcp: " + reason(errno));
  }
}

}  // namespace cfplugin
