#include "platform/base/logger.h"

#include "platform/base/clock.h"

namespace base {

std::string Logger::Entry(std::time_t when, std::initializer_list<std::string_view> operands) {
  const std::tm local = LocalTime(when);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string entry = stamp;
  bool first = true;
  for (const std::string_view operand : operands) {
    if (!first) entry += ' ';
    entry += operand;
    first = false;
  }
  return entry + '\n';
}

void Logger::Print(std::initializer_list<std::string_view> operands) const {
  const std::string entry = Entry(std::time(nullptr), operands);
  std::fwrite(entry.data(), 1, entry.size(), out_);
  std::fflush(out_);
}

}  // namespace base
