// Files that hold what only their owner may read, such as a trace.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/error.h"

namespace base {

/// Opens `path` for appending, creating it readable and writable by its
/// owner only (private_file-posix.cpp, private_file-win32.cpp).
Result<std::FILE*> OpenPrivateForAppending(const std::string& path);

}  // namespace base
