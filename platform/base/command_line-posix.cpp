/*
 * Hands over arguments and leaves the standard streams alone on POSIX.
 */
#include "platform/base/command_line.h"

namespace base {

std::vector<std::string> CommandLine(int argc, char** argv) { return {argv, argv + argc}; }

void UseBinaryStandardStreams() {}

}  // namespace base
