#include <sys/socket.h>

#include "platform/cfplugin/socket_posix_os.h"

namespace cfplugin::posix_os {

int OpenStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Linux has no per-socket switch for SIGPIPE; each send asks.
int SendFlags() { return MSG_NOSIGNAL; }

}  // namespace cfplugin::posix_os
