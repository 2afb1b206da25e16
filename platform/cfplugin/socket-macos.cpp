#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cfplugin/socket_posix_os.h"

namespace cfplugin::posix_os {

// macOS has neither SOCK_CLOEXEC nor MSG_NOSIGNAL: both are set on the
// socket once.
int OpenStreamSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int on = 1;
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int SendFlags() { return 0; }

}  // namespace cfplugin::posix_os
