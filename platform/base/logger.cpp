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
  std::size_t size = 0;
  for (const std::string_view operand : operands) size += operand.size();
  if (size <= kLongestCopied) {
    const std::string entry = Entry(std::time(nullptr), operands);
    std::fwrite(entry.data(), 1, entry.size(), out_);
  } else {
    // A long entry, such as a dashboard's whole answer, is written from
    // where its operands lie rather than copied first.
    std::string stamp = Entry(std::time(nullptr), {});
    stamp.pop_back();  // its line break
    std::fwrite(stamp.data(), 1, stamp.size(), out_);
    bool first = true;
    for (const std::string_view operand : operands) {
      if (!first) std::fputc(' ', out_);
      std::fwrite(operand.data(), 1, operand.size(), out_);
      first = false;
    }
    std::fputc('\n', out_);
  }
  std::fflush(out_);
}

}  // namespace base
