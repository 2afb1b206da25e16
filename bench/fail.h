// How the driver gives up: a message on standard error and exit status 2,
// for a set-up that failed (never for a figure).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

[[noreturn]] inline void Fail(const std::string& message) {
  std::fprintf(stderr, "bench-driver: %s\n", message.c_str());
  std::exit(2);
}

}  // namespace bench
