// The program's command line as UTF-8 strings, and the standard streams set
// up to pass bytes through unchanged.
//
// POSIX hands main its arguments as they are; on Windows they are read in
// UTF-16 and converted, so arguments outside the ANSI code page survive
// (command_line-posix.cpp, command_line-win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace base {

std::vector<std::string> CommandLine(int argc, char** argv);

/// Makes the standard output and error streams write bytes as given (no
/// line-end translation on Windows).
void UseBinaryStandardStreams();

}  // namespace base
