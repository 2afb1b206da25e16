// The plugin's version, fixed when the program is built as three decimal
// strings, and their reading as numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace version {

/// The build-time strings (by default "1", "3" and "3").
extern const std::string_view MajorVersion;
extern const std::string_view MinorVersion;
extern const std::string_view PatchVersion;

/// Reads a decimal integer with an optional leading sign. A string that is
/// not such an integer, the empty string included, gives 0; one beyond the
/// range of a signed 64-bit integer gives the nearest limit. Never fails.
std::int64_t ParseVersionString(std::string_view text);

}  // namespace version
