/*
 * Starts programs with posix_spawn and connects them to the test through pipes. Run and Background
 * both reach Start through spawn, which maps pipe ends to the standard streams. Run drains both
 * outputs before it waits for the exit status, while Background keeps its pipes open, hands out
 * output by the line and reaps the program in its destructor.
 */
#include "test/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

// Drops the inherited entries that changes names before adding the new values: A=1, B=1 and C=1
// with A as nullopt and B as 2 become C=1 and B=2.
std::vector<std::string> mergedEnvironment(const Environment& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (changes.count(text.substr(0, text.find('='))) == 0) merged.push_back(text);
  }
  for (const auto& [name, value] : changes)
    if (value) merged.push_back(name + "=" + *value);
  return merged;
}

// The pointers refer into texts, which must outlive them unchanged; posix_spawn needs the closing
// null.
std::vector<char*> pointersOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t Start(const std::vector<std::string>& argv, const Environment& environment, const Descriptors& descriptors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies are made in ascending order of own, so a given descriptor must not be one that an
  // earlier copy has replaced. The copies are not close-on-exec.
  for (const auto& [own, given] : descriptors) posix_spawn_file_actions_adddup2(&actions, given, own);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(environment);
  pid_t pid = -1;
  const int failure =
      posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointersOf(args).data(), pointersOf(env).data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failure));
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// Starts argv with the given pipe ends as its standard streams (-1 keeps
// the test's own).
pid_t spawn(const std::vector<std::string>& argv, const Environment& environment, int in, int out, int err) {
  Descriptors descriptors;
  if (in >= 0) descriptors[0] = in;
  if (out >= 0) descriptors[1] = out;
  if (err >= 0) descriptors[2] = err;
  return Start(argv, environment, descriptors);
}

void openPipe(int ends[2]) {
  // Close-on-exec keeps the test's ends out of started programs: a child holding the write end of
  // its own input would never see that input end.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

Finished Run(const std::vector<std::string>& argv, const Environment& environment, const std::string& input) {
  int in[2], out[2], err[2];
  openPipe(in);
  openPipe(out);
  openPipe(err);
  const pid_t pid = spawn(argv, environment, in[0], out[1], err[1]);
  close(in[0]);
  // While the test held these write ends open, the reads below would never reach end of file.
  close(out[1]);
  close(err[1]);
  // Writing to a program that has already closed its input then fails instead of ending the test
  // by signal.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  close(in[1]);

  Finished finished;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&finished.out, &finished.err};
  int open = 2;
  while (open > 0) {
    // Waiting on both pipes keeps the program from blocking on a full one while the other is read.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished stream no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  finished.status = Wait(pid);
  return finished;
}

Background::Background(const std::vector<std::string>& argv, const Environment& environment) {
  int in[2], out[2];
  openPipe(in);
  openPipe(out);
  pid_ = spawn(argv, environment, in[0], out[1], -1);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

Background::~Background() {
  close(input_);
  close(output_);
  // The peers stop when their input closes; make sure of it.
  for (int i = 0; i < 100; ++i) {
    int status;
    // 100 tries 20 ms apart allow about two seconds before SIGKILL.
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  Wait(pid_);
}

std::string Background::ReadLine() {
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      // After reading "80\nab", this call returns "80" and "ab" waits for the next.
      pending_.erase(0, end + 1);
      return line;
    }
    char buffer[4096];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    // At the end of output an unfinished last line is returned once, then empty strings.
    if (count <= 0) return std::exchange(pending_, "");
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace testing_support
