// Runs a program the way a crash watcher does: standard output on a pipe, a
// file or something broken, every piece of output stamped with its arrival
// time, and the way the process ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace watch {

// faultdemo's four progress lines.
inline const std::string main_heartbeat = "Main Thread is still running...";
inline const std::string thread1_announces =
    "Thread 1 is about to experience an AV exception...";
inline const std::string thread2_announces =
    "Thread 2 is about to experience an AV exception...";
inline const std::string thread2_heartbeat = "Thread 2 is still running...";
inline const std::vector<std::string> messages = {
    main_heartbeat, thread1_announces, thread2_announces, thread2_heartbeat};

// "About one second", on a shared and noisy machine.
constexpr double about_1s_min = 800;
constexpr double about_1s_max = 2000;
// "At once": nothing in faultdemo waits less than a second.
constexpr double at_once_max = 500;

// What the child's standard output is.
enum class Stdout {
  pipe,           // a pipe, read to its end
  file,           // a regular file, read while the child runs
  closed,         // no file descriptor 1 at all
  dev_full,       // /dev/full, where every write fails with ENOSPC
  broken_pipe,    // a pipe whose reader has gone before the child starts
  reader_leaves,  // a pipe whose reader goes away after the first line
};

struct Options {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  Stdout out = Stdout::pipe;
  // The child's descriptor for that standard output. Any other than 1 is
  // for a debugger that hands it on to its own child; the debugger's own
  // standard output then goes with its standard error.
  int out_fd = 1;
  bool core_dumps = false;  // core size limit as high as allowed, else 0
  std::string cwd;          // empty: the watcher's own
  // "NAME=value" entries set for the child on top of the watcher's own.
  std::vector<std::string> environment;
  double timeout_ms = 10000;  // then the child is killed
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

Run run(const Options& options);

// Where PATH finds the program, or "".
std::string find_on_path(const std::string& program);
std::string read_file(const std::string& path);
// Why a child's core would not land in its working directory, or "" if it
// would.
std::string cores_elsewhere();
// Names in a directory, without "." and "..".
std::vector<std::string> files_in(const std::string& dir);

// One progress line as the output shows it.
struct Line {
  std::string text;
  double ms;  // when its text had arrived
};

// faultdemo's output read back as lines. Each thread writes a line's text and
// its newline as two separate operations, so another thread's text can come
// between them: "A" "B" "\n" "\n" arrives as "AB\n\n". The output is read as
// a sequence of whole known texts and newlines in which no newline comes
// before a text it could belong to.
struct Lines {
  std::vector<Line> lines;  // in the order their texts arrived
  std::size_t newlines = 0;
  std::string error;  // what does not fit that reading; empty if all does

  // Arrival of every line with this text, in order.
  std::vector<double> times(const std::string& text) const;
  std::size_t count(const std::string& text) const;
  // Arrival of the n-th (from 0) line with this text, or -1.
  double at(const std::string& text, std::size_t n = 0) const;
};

Lines parse(const Run& run);

}  // namespace watch
