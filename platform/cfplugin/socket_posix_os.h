// The pieces of the POSIX socket code that Linux and macOS spell
// differently (socket-linux.cpp, socket-macos.cpp), for socket-posix.cpp.
#pragma once

namespace cfplugin::posix_os {

/// A new IPv4 TCP socket, closed on exec, whose writes to a peer that went
/// away fail with EPIPE rather than raise SIGPIPE (together with
/// SendFlags()); -1 with errno set if it cannot be had.
int OpenStreamSocket();

/// The flags for every send() on such a socket.
int SendFlags();

}  // namespace cfplugin::posix_os
