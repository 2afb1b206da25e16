// Files that hold what only their owner may read, such as a trace.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace base {

/// How long a write to a private file may wait for room.
constexpr std::chrono::milliseconds kAppendTimeout{1000};

/// Opens `path` for appending, creating it readable and writable by its
/// owner only (private_file-posix.cpp, private_file-win32.cpp). A file that
/// already exists keeps its permissions. Refused, with nothing written: a
/// symbolic link as the last part of the path (whatever it points at); a
/// file that belongs to another user, since its owner could read what is
/// written or let others read it (on POSIX the superuser too, whose devices
/// such as /dev/null alone are accepted; on Windows the system and the
/// administrators are accepted, see there); and a file with more than one
/// name (hard links), which may be any of the user's files. On Windows a
/// pipe is refused as a file is, by its owner, and also when the process
/// serving it runs as another user; its server can identify the plugin,
/// not act as it.
Result<std::FILE*> OpenPrivateForAppending(const std::string& path);

/// Appends `bytes` whole to `file`, which OpenPrivateForAppending opened;
/// an error saying why not. Such a file is written by this alone, past the
/// C library: a write that waits kAppendTimeout for room (a pipe or FIFO
/// whose reader does not read) is given up.
Status AppendPrivate(std::FILE* file, std::string_view bytes);

/// Writes `bytes` whole to the C stream `file` and flushes it; an error
/// saying why not.
inline Status WriteStream(std::FILE* file, std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) return {};
  const int error = errno;
  return Error(error != 0 ? std::strerror(error) : "failed");
}

}  // namespace base
