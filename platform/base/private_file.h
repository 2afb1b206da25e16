// Files that hold what only their owner may read, such as a trace.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/error.h"

namespace base {

/// Opens `path` for appending, creating it readable and writable by its
/// owner only (private_file-posix.cpp, private_file-win32.cpp). A file that
/// already exists keeps its permissions. Refused, with nothing written: a
/// symbolic link as the last part of the path (whatever it points at), and
/// a file that belongs to another user than the caller or the superuser
/// (the system's administrators on Windows), since its owner could read
/// what is written.
Result<std::FILE*> OpenPrivateForAppending(const std::string& path);

}  // namespace base
