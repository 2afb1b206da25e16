/*
 * Holds the version strings set by macros at build time, and reads decimal strings in one pass
 * that stops at the 64-bit limits instead of overflowing.
 */
#include "internal/version/version.h"

#include <limits>

namespace version {

const std::string_view MajorVersion = DRP_VERSION_MAJOR;
const std::string_view MinorVersion = DRP_VERSION_MINOR;
const std::string_view PatchVersion = DRP_VERSION_PATCH;

std::int64_t ParseVersionString(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Accumulate towards the sign's limit so the most negative value fits.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool saturated = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    // Later characters are still checked, so a stray one after saturation gives 0.
    if (saturated) continue;
    // Tested before multiplying, since signed overflow is undefined. With value
    // 922337203685477580, digit 7 passes, as (kMax - 7) / 10 is that same number; digit 8 lowers
    // the bound by one and saturates.
    if (negative ? value < (kMin + digit) / 10 : value > (kMax - digit) / 10) {
      saturated = true;
      value = negative ? kMin : kMax;
    } else {
      value = value * 10 + (negative ? -digit : digit);
    }
  }
  return value;
}

}  // namespace version
