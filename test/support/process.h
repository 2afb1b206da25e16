// Running programs from the tests and the benchmark: to completion with
// their output captured, in the background while a test talks to them, or
// with the descriptors the caller chooses.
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

/// Which of this process's descriptors a started program gets as its own:
/// the program's descriptor -> this process's. Descriptors not named are
/// the program's only if they are not close-on-exec.
using Descriptors = std::map<int, int>;

/// Starts `argv` (a path, not looked up) without waiting for it; throws
/// std::runtime_error if it cannot be started.
pid_t Start(const std::vector<std::string>& argv, const Environment& environment, const Descriptors& descriptors);

/// Waits for a started program to end: its exit status, or 128 + signal.
int Wait(pid_t pid);

/// Runs `argv` to completion with `input` on its standard input.
Finished Run(const std::vector<std::string>& argv, const Environment& environment = {}, const std::string& input = "");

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
