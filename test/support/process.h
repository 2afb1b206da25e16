// Running programs from the tests: to completion with their output
// captured, or in the background while a test talks to them.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/// Changes to the inherited environment: a value sets a variable, nullopt
/// removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

struct Finished {
  int status = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

/// Runs `argv` to completion with `input` on its standard input.
Finished Run(const std::vector<std::string>& argv, const Environment& environment = {},
             const std::string& input = "");

/// A program running beside the test. Its standard input stays open until
/// the object goes, which the test peers take as their signal to stop.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const Environment& environment = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  /// The next line the program writes to its standard output, without the
  /// line break; empty if it ends first.
  std::string ReadLine();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace testing_support
