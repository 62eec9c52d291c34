// What a debugger driver saw of faultdemo: each stop at a fault, and how the
// session ended. Every driver here writes the same report (report.py, beside
// them); this reads it back.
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
  // The signal's code and the fault address, from $_siginfo: -1 and "" where
  // the target does not give them (qemu-user's gdb stub).
  int code = 0;
  std::string address;
  std::string instruction;
  // How far the pc lies into the fault function, where the driver gives it;
  // else -1.
  long long pc_in_function = -1;
  std::vector<std::string> frames;  // of the faulting thread, innermost first
  struct Other {
    std::string name;
    std::vector<std::string> frames;
  };
  std::vector<Other> others;  // every other thread of the process
};

// How the session ended.
enum class End {
  unknown,  // the driver wrote no end (it failed, or only read a core), or
            // one that tells no signal from an exit (lldb's "status")
  signal,   // the process was ended by a signal: value is its number
  exited,   // the process exited: value is its status
  killed,   // the watch ran out and the driver killed the process
};

struct Session {
  child::Run run;  // the debugger's run; its standard output is faultdemo's
  expected::Lines lines;  // faultdemo's output
  std::vector<Fault> faults;
  End end = End::unknown;
  int end_value = -1;  // -1 where the report gives none
  int threads_when_watch_ended = -1;
  std::string transcript;  // for failure messages
};

// What to do at a fault: move the thread past its store (the program
// counter goes on by the instruction's length, no signal is delivered), or
// deliver the SIGSEGV. Faults beyond the list are passed on.
enum class Action { resume, pass };

// A Python string literal, and a list of them, for the drivers' calls.
std::string python_string(const std::string& text);
std::string python_list(const std::vector<std::string>& words);

// The actions as the drivers name them.
std::vector<std::string> action_names(const std::vector<Action>& actions);

// Runs a debugger with one of its driver's functions called as
// function(REPORT, rest...), in Python, and reads back the report and the
// debugger's own messages (REPORT.log). argv_for gives the debugger's
// argument vector for that call; environment is set for it on top of the
// watcher's own. The program's standard output is the debugger's
// descriptor 9.
Session run_driver(
    const std::string& debugger, const std::string& function,
    const std::string& rest,
    const std::function<std::vector<std::string>(const std::string& call)>&
        argv_for,
    const std::vector<std::string>& environment, double timeout_ms);

}  // namespace debuggers
