#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/private_file.h"

namespace base {

Result<std::FILE*> OpenPrivateForAppending(const std::string& path) {
  // Not blocking: a FIFO nobody reads would otherwise hold the open for
  // ever; so it fails at once (ENXIO) like any other target that cannot be
  // opened. Writes block again, so a slow reader loses nothing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (errno == ENXIO) return Error("open " + path + ": no process reads that pipe");
    return Error("open " + path + ": " + std::strerror(errno));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : ::fdopen(fd, "a");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    return Error("open " + path + ": " + std::strerror(error));
  }
  return file;
}

}  // namespace base
