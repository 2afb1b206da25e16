// Log entries as the tests compare them.
#pragma once

#include <regex>
#include <string>

namespace testing_support {

/// The log with the date and time of its first line replaced by "<time> ".
inline std::string Log(const std::string& err) {
  static const std::regex kStamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  return std::regex_replace(err, kStamp, "<time> ", std::regex_constants::format_first_only);
}

}  // namespace testing_support
