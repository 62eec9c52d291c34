// Runs a program the way a crash watcher does: standard output on a pipe, a
// file or something broken, every piece of output stamped with its arrival
// time, and the way the process ended. Knows nothing of what it runs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace child {

// What the child's standard output is.
enum class Stdout {
  pipe,           // a pipe, read to its end
  file,           // a regular file, read while the child runs
  closed,         // no file descriptor 1 at all
  dev_full,       // /dev/full, where every write fails with ENOSPC
  broken_pipe,    // a pipe whose reader has gone before the child starts
  reader_leaves,  // a pipe whose reader goes away after the first line
  // A non-blocking pipe, already full when the child starts, so that its
  // first write fails with EAGAIN. The watcher drains it only once
  // full_pipe_drained_ms have passed, and then reads on as from a pipe; what
  // it put in to fill the pipe is not part of the child's output.
  full_pipe,
  // A pseudo-terminal, as in an interactive shell, with no output processing
  // (what the child writes arrives as it wrote it).
  pty,
};
constexpr double full_pipe_drained_ms = 500;

struct Options {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  Stdout out = Stdout::pipe;
  // The child's descriptor for that standard output. Any other than 1 is
  // for a debugger that hands it on to its own child; the debugger's own
  // standard output then goes with its standard error.
  int out_fd = 1;
  bool core_dumps = false;  // core size limit as high as allowed, else 0
  // The child's file-size limit (RLIMIT_FSIZE) in bytes; negative: the
  // watcher's own.
  long long file_size_limit = -1;
  // Above 0: standard error is a pipe already full when the child starts, so
  // that its first write blocks, and the watcher drains it only once this
  // many ms have passed; what it put in is not part of the child's output.
  double err_full_ms = 0;
  std::string cwd;  // empty: the watcher's own
  // "NAME=value" entries set for the child on top of the watcher's own.
  std::vector<std::string> environment;
  // Then the child is killed, with its process group (the child leads one
  // of its own), which holds whatever it started.
  double timeout_ms = 10000;
  // Called once while the child runs, as soon as its first newline arrives.
  std::function<void(pid_t)> on_first_line;
};

struct Chunk {
  double ms;  // since the child was started
  std::string bytes;
};

struct Run {
  double start_ms = 0;     // the start on the steady clock (CLOCK_MONOTONIC)
  std::vector<Chunk> out;  // standard output, as it arrived
  std::string err;         // standard error, all of it
  int status = -1;         // as waitpid reports it
  double end_ms = -1;      // when the child was seen to end
  bool timed_out = false;
  rusage usage{};

  std::string out_text() const;
  // Exit status and output with arrival times, for failure messages.
  std::string describe() const;
};

// Starts the child, watches it to its end (or kills it at the timeout) and
// gives what it saw. Throws std::runtime_error where the system refuses a
// pipe, a file or a fork.
Run run(const Options& options);

}  // namespace child
