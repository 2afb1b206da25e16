#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "platform/base/system_message.h"
#include "platform/cfplugin/socket.h"

namespace cfplugin {
namespace {

bool startWinsock() {
  // The static runs WSAStartup once, even with several threads dialing; a failure is remembered
  // too, not retried.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET socketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

base::Result<LoopbackConnection> LoopbackConnection::Dial(std::uint16_t port) {
  const std::string address = "127.0.0.1:" + std::to_string(port);
  if (!startWinsock()) return base::Error("dial tcp " + address + ": Winsock could not be started");
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET)
    return base::Error("dial tcp " + address + ": socket: " + base::SystemMessage(WSAGetLastError()));
  LoopbackConnection connection(static_cast<std::intptr_t>(socket));
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
    return base::Error("dial tcp " + address + ": connectex: " + base::SystemMessage(WSAGetLastError()));
  // A call is written in one piece and answered at once; waiting to merge
  // small segments would only add latency.
  const BOOL on = TRUE;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return connection;
}

void LoopbackConnection::ReleaseHandle(std::intptr_t handle) { ::closesocket(socketOf(handle)); }

base::Status LoopbackConnection::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const int chunk = bytes.size() > 1 << 30 ? 1 << 30 : static_cast<int>(bytes.size());
    const int written = ::send(socketOf(handle_), reinterpret_cast<const char*>(bytes.data()), chunk, 0);
    if (written == SOCKET_ERROR) return base::Error("write tcp: wsasend: " + base::SystemMessage(WSAGetLastError()));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

base::Result<std::size_t> LoopbackConnection::Read(std::span<std::uint8_t> into) {
  const int chunk = into.size() > 1 << 30 ? 1 << 30 : static_cast<int>(into.size());
  const int count = ::recv(socketOf(handle_), reinterpret_cast<char*>(into.data()), chunk, 0);
  if (count == SOCKET_ERROR) return base::Error("read tcp: wsarecv: " + base::SystemMessage(WSAGetLastError()));
  return static_cast<std::size_t>(count);
}

}  // namespace cfplugin
