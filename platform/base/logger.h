// Log entries on the standard error stream: the local date and time, the
// operands separated by spaces, and one line break, written in one piece:
//
//   2025/03/04 09:05:07 Error: Status Code 500
//
// A string that spans several lines is written unchanged, so only its first
// line carries the date and time. An entry longer than kLongestCopied is
// written in several pieces, from where its strings lie, without a copy.
#pragma once

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

class Logger {
 public:
  explicit Logger(std::FILE* out = stderr) : out_(out) {}

  static constexpr std::size_t kLongestCopied = 64 * 1024;

  /// Writes one entry; false when it could not be written in full (a full
  /// disk, a closed stream), which a caller that reports a result through
  /// it must not take for success.
  bool Print(std::initializer_list<std::string_view> operands) const;

  /// The entry as Print writes it at the local time `when`.
  static std::string Entry(std::time_t when, std::initializer_list<std::string_view> operands);

 private:
  std::FILE* out_;
};

}  // namespace base
