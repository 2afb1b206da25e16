// Windows' own words for an error code (system_message-win32.cpp; Windows
// only).
#pragma once

#include <string>

namespace base {

/// The system's message for `error` (GetLastError's, WSAGetLastError's or
/// a function's returned code) in UTF-8, asked for in UTF-16 so that it
/// reads the same whatever the ANSI code page; without its closing full
/// stop and line break. "error N" where the system has no message.
std::string SystemMessage(unsigned long error);

}  // namespace base
