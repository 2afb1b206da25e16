// Writes to a pipe or socket whose reader has gone: an error, not the end
// of the process.
#pragma once

#ifndef _WIN32
#include <csignal>
#endif

namespace base {

/// Ignores SIGPIPE for the whole process, so that such a write fails with
/// EPIPE where it is made (a trace, a log entry, a socket) instead of
/// killing the process. Windows has no such signal.
inline void IgnoreBrokenPipes() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace base
