// faultdemo under gdb, driven by gdb_driver.py in batch mode: what gdb saw
// at each fault, and how the session ended.
#pragma once

#include <string>
#include <vector>

#include "child.h"
#include "output.h"

namespace gdb {

// One stop at a SIGSEGV, as the driver wrote it down.
struct Fault {
  double ms = 0;  // since the watcher started gdb
  std::size_t threads = 0;
  std::string lwp;
  std::string thread_name;  // the faulting thread's name, as gdb shows it
  int signo = 0;
  int code = 0;
  std::string address;
  std::string instruction;
  std::vector<std::string> frames;  // of the faulting thread, innermost first
  struct Other {
    std::string name;
    std::vector<std::string> frames;
  };
  std::vector<Other> others;  // every other thread of the process
};

// How the session ended.
enum class End {
  unknown,  // the driver wrote no end (it failed, or only read a core)
  signal,   // the process was ended by a signal: value is its number
  exited,   // the process exited: value is its status
  killed,   // the watch ran out and the driver killed the process
};

struct Session {
  child::Run run;         // gdb's run; its standard output is faultdemo's
  expected::Lines lines;  // faultdemo's output
  std::vector<Fault> faults;
  End end = End::unknown;
  int end_value = -1;
  int threads_when_watch_ended = -1;
  std::string transcript;  // for failure messages
};

// What to do at a fault: move the thread past its store (the program
// counter goes on by the instruction's length, no signal is delivered), or
// deliver the SIGSEGV. Faults beyond the list are passed on.
enum class Action { resume, pass };

// Starts exe with args under gdb and meets each fault with the next action;
// after watch_ms (0: no limit) a process still alive is counted and killed.
Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms);

// The picture gdb gives of a core of exe.
Session inspect_core(const std::string& exe, const std::string& core);

}  // namespace gdb
