// Files that hold what only their owner may read, such as a trace.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/error.h"

namespace base {

/// Opens `path` for appending, creating it readable and writable by its
/// owner only (private_file-posix.cpp, private_file-win32.cpp). A file that
/// already exists keeps its permissions. Refused, with nothing written: a
/// symbolic link as the last part of the path (whatever it points at); a
/// file that belongs to another user, since its owner could read what is
/// written or let others read it (on POSIX the superuser too, whose devices
/// such as /dev/null alone are accepted; on Windows the system and the
/// administrators are accepted, see there); and a file with more than one
/// name (hard links), which may be any of the user's files.
Result<std::FILE*> OpenPrivateForAppending(const std::string& path);

}  // namespace base
