/*
 * Puts log entries together and writes them to a C stream, flushing after each one. Errors and
 * warnings pass through the scrubber before they reach Print, which itself hides nothing.
 */
#include "platform/base/logger.h"

#include "platform/base/clock.h"

namespace base {

// Without operands the result is the stamp, its trailing space and the line break, which Print
// relies on for long entries.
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

bool Logger::Print(std::initializer_list<std::string_view> operands) const {
  const auto write = [this](std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), out_) == text.size();
  };
  std::size_t size = 0;
  // Counts the operands alone, not the stamp or separators, so an entry slightly over
  // kLongestCopied may still be copied.
  for (const std::string_view operand : operands) size += operand.size();
  bool written = true;
  if (size <= kLongestCopied) {
    written = write(Entry(std::time(nullptr), operands));
  } else {
    // A long entry, such as a dashboard's whole response, is written from
    // where its operands lie rather than copied first.
    std::string stamp = Entry(std::time(nullptr), {});
    stamp.pop_back();  // its line break
    written = write(stamp);
    bool first = true;
    for (const std::string_view operand : operands) {
      // The write stands before the && so that a failed piece does not stop the later ones, yet
      // the failure is kept.
      if (!first) written = write(" ") && written;
      written = write(operand) && written;
      first = false;
    }
    written = write("\n") && written;
  }
  // Flushes even after a failed write; a full disk may show only here, once buffered bytes go out.
  return std::fflush(out_) == 0 && written;
}

bool Logger::Error(std::string_view message) const { return Print({"Error:", scrubbed(message)}); }

bool Logger::Warning(std::string_view text) const { return Print({"Warning:", scrubbed(text)}); }

std::string Logger::scrubbed(std::string_view text) const {
  return scrub_ ? scrub_(std::string(text)) : std::string(text);
}

}  // namespace base
