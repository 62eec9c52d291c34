// What a debugger driver saw of faultdemo: each stop at a fault, and how the
// session ended. Every driver here writes the same report (report.py); this
// reads it back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "output.h"

namespace debuggers {

// One stop at a SIGSEGV, as the driver wrote it down.
struct Fault {
  double ms = 0;  // since the watcher started the debugger
  std::size_t threads = 0;
  std::string lwp;
  std::string thread_name;  // the faulting thread's name, as the debugger
                            // shows it
  int signo = 0;
  int code = -1;        // -1 where the debugger does not tell
  std::string address;  // "" where the debugger does not tell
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
  child::Run run;         // the debugger's run; its standard output is
                          // faultdemo's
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

// A Python string literal, for the drivers' calls.
std::string python_string(const std::string& text);

// Runs a debugger with one of its driver's functions called as
// function(REPORT, rest...), in Python, and reads back the report and the
// debugger's own messages (REPORT.log). argv_for gives the debugger's
// argument vector for that call. The program's standard output is the
// debugger's descriptor 9.
Session run_driver(
    const std::string& debugger, const std::string& function,
    const std::string& rest,
    const std::function<std::vector<std::string>(const std::string& call)>&
        argv_for,
    const std::vector<std::string>& environment, double timeout_ms);

// The actions as a Python list of 'resume' and 'pass'.
std::string python_list(const std::vector<Action>& actions);

}  // namespace debuggers
