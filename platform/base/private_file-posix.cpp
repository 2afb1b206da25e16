#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/private_file.h"

namespace base {
namespace {

Error OpenError(const std::string& path, int error) {
  // O_NOFOLLOW's refusal reads as a loop (ELOOP; EMLINK on FreeBSD); a real
  // loop among the directories reads the same and is told apart here.
  struct stat link;
  if ((error == ELOOP || error == EMLINK) && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return Error("open " + path + ": a symbolic link, which is not followed");
  if (error == ENXIO) return Error("open " + path + ": no process reads that pipe");
  return Error("open " + path + ": " + std::strerror(error));
}

}  // namespace

Result<std::FILE*> OpenPrivateForAppending(const std::string& path) {
  // Not blocking: a FIFO nobody reads would otherwise hold the open for
  // ever; so it fails at once (ENXIO) like any other target that cannot be
  // opened. Writes stay so: AppendPrivate waits for room itself, within a
  // bound, so a slow reader loses nothing and a stalled one stops
  // nothing. Not
  // following a link: one planted where the file goes would have the
  // writes land in a file of the link maker's choosing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) return OpenError(path, errno);
  // What was opened, not what the path names by now. A regular file must
  // be the user's own: the superuser's may let every user read it (a 0666
  // file in /tmp). It must have no other name either: a hard link, unlike a
  // symbolic one, is opened as the file it names, which may be any file of
  // the user's. The superuser's devices (/dev/null) serve.
  struct stat opened;
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return OpenError(path, error);
  }
  const bool regular = S_ISREG(opened.st_mode);
  if (opened.st_uid != ::geteuid() && (regular || opened.st_uid != 0)) {
    ::close(fd);
    return Error("open " + path + ": the file belongs to another user (uid " + std::to_string(opened.st_uid) + ")");
  }
  if (regular && opened.st_nlink > 1) {
    ::close(fd);
    return Error("open " + path + ": a file with " + std::to_string(opened.st_nlink) +
                 " names (hard links), which is not written to");
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    return OpenError(path, error);
  }
  return file;
}

Status AppendPrivate(std::FILE* file, std::string_view bytes) {
  const int fd = ::fileno(file);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return Error("nothing was written");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Error(std::strerror(errno));
    pollfd room = {fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, static_cast<int>(kAppendTimeout.count()));
    if (ready == 0) return Error("not taken by its reader within " + std::to_string(kAppendTimeout.count()) + " ms");
    if (ready < 0 && errno != EINTR) return Error(std::strerror(errno));
  }
  return {};
}

}  // namespace base
