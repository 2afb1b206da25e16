/* Runs one program and reports what it cost: its wall time from just before
 * it is spawned to just after it is reaped, and its peak resident set.
 *
 *   bench-launch PROGRAM [ARG...]
 *
 * The program inherits the standard streams and the environment. The result
 * goes to file descriptor 3 as one line, "STATUS WALL_NS MAXRSS_KB CPU_US",
 * with STATUS the raw wait status (or -1 if the program could not be
 * started) and CPU_US the processor time it used, user and system.
 *
 * Linux carries a process's peak RSS over its exec from the memory it ran
 * in before, and a spawned child starts in its parent's memory. So the
 * program is spawned from this small static process rather than from the
 * driver: its peak RSS then reads only as low as this process's own (about
 * that of an empty static program).
 *
 * A program still running after a minute is broken, not slow: it is killed
 * (and reported with its signal), so that a hung run cannot hang the
 * benchmark. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { kResultFd = 3, kLimitSeconds = 60 };

static volatile pid_t child = 0;

static void onAlarm(int signal_number) {
  (void)signal_number;
  if (child > 0) kill(child, SIGKILL);
  static const char kNote[] = "bench-launch: still running after the time limit: killed\n";
  (void)!write(2, kNote, sizeof kNote - 1);
}

static long long nanoseconds(const struct timespec *t) { return (long long)t->tv_sec * 1000000000LL + t->tv_nsec; }

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: bench-launch PROGRAM [ARG...]  (result on fd 3)\n", stderr);
    return 2;
  }
  if (fcntl(kResultFd, F_SETFD, FD_CLOEXEC) != 0) {
    perror("bench-launch: fd 3");
    return 2;
  }
  struct sigaction on_alarm;
  memset(&on_alarm, 0, sizeof on_alarm);
  on_alarm.sa_handler = onAlarm;
  sigaction(SIGALRM, &on_alarm, NULL);

  struct timespec started, ended;
  struct rusage usage;
  pid_t pid;
  int status = 0;
  clock_gettime(CLOCK_MONOTONIC, &started);
  const int failed = posix_spawn(&pid, argv[1], NULL, NULL, argv + 1, environ);
  if (failed != 0) {
    dprintf(kResultFd, "-1 0 0 0\n");
    fprintf(stderr, "bench-launch: %s: %s\n", argv[1], strerror(failed));
    return 1;
  }
  pid_t reaped;
  child = pid;
  alarm(kLimitSeconds);
  while ((reaped = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  alarm(0);
  if (reaped < 0) {
    perror("bench-launch: wait4");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &ended);
  const long long cpu_us = (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  dprintf(kResultFd, "%d %lld %ld %lld\n", status, nanoseconds(&ended) - nanoseconds(&started), usage.ru_maxrss,
          cpu_us);
  return 0;
}
