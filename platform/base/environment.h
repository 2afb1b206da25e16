// The program's environment variables as UTF-8 strings.
//
// POSIX hands the bytes over as they are; on Windows the variables are
// read in UTF-16 and converted, so values outside the ANSI code page (a
// path with letters of another script) survive (environment-posix.cpp,
// environment-win32.cpp).
#pragma once

#include <string>

namespace base {

/// The value of the variable `name`; empty when it is not set.
std::string EnvironmentVariable(const char* name);

}  // namespace base
