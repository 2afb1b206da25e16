// Log entries on the standard error stream: the local date and time, the
// operands separated by spaces, and one line break, written in one piece:
//
//   2025/03/04 09:05:07 Error: Status Code 500
//
// A string that spans several lines is written unchanged, so only its first
// line carries the date and time. An entry longer than kLongestCopied is
// written in several pieces, from where its strings lie, without a copy.
//
// Error and warning entries quote what peers and libraries said, which may
// quote the run's secrets back: their strings go through the logger's
// scrubber. A command's result is written as the command made it.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class Logger {
 public:
  /// A string with the secrets it holds hidden.
  using Scrubber = std::function<std::string(std::string)>;

  explicit Logger(std::FILE* out = stderr, Scrubber scrub = nullptr) : out_(out), scrub_(std::move(scrub)) {}

  static constexpr std::size_t kLongestCopied = 64 * 1024;

  /// Writes one entry of the operands as they are; false when it could not
  /// be written in full (a full disk, a closed stream), which a caller that
  /// reports a result through it must not take for success.
  bool Print(std::initializer_list<std::string_view> operands) const;
  /// Writes "Error:" and the message, scrubbed.
  bool Error(std::string_view message) const;
  /// Writes "Warning:" and the string, scrubbed.
  bool Warning(std::string_view text) const;

  /// The entry as Print writes it at the local time `when`.
  static std::string Entry(std::time_t when, std::initializer_list<std::string_view> operands);

 private:
  std::string scrubbed(std::string_view text) const;

  std::FILE* out_;
  Scrubber scrub_;  // none: strings are written as they are
};

}  // namespace base
