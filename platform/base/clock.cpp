#include "platform/base/clock.h"

namespace base {

// The thread-safe forms: POSIX and Windows name them differently and take
// their arguments the other way round.
std::tm LocalTime(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  return local;
}

std::tm UtcTime(std::time_t when) {
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &when);
#else
  gmtime_r(&when, &utc);
#endif
  return utc;
}

}  // namespace base
