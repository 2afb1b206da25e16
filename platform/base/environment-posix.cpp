/*
 * Reads environment variables through getenv, giving an unset one as empty.
 */
#include <cstdlib>

#include "platform/base/environment.h"

namespace base {

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace base
