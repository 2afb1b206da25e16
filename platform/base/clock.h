// Calendar time for log entries and trace headings.
#pragma once

#include <ctime>

namespace base {

/// `when` in the local time zone and in UTC.
std::tm LocalTime(std::time_t when);
std::tm UtcTime(std::time_t when);

}  // namespace base
