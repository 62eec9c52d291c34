// faultdemo under gdb, driven by gdb_driver.py in batch mode: what gdb saw
// at each fault, and how the session ended.
#pragma once

#include <string>
#include <vector>

#include "session.h"
#include "tools.h"

namespace gdb {

using debuggers::Action;
using debuggers::End;
using debuggers::Fault;
using debuggers::Session;

// Starts exe with args under gdb and meets each fault with the next action;
// after watch_ms (0: no limit) a process still alive is counted and killed.
Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms);

// The program run under an emulator's gdb stub instead of as gdb's child.
struct Emulated {
  support::Tool gdb;  // a gdb that knows the program's architecture
  // The emulator's program and arguments; the stub's socket and the program
  // with its arguments follow them.
  std::vector<std::string> emulator;
  std::string sysroot;  // where gdb finds the program's shared libraries
};

// As debug, with exe under the emulator.
Session debug(const Emulated& emulated, const std::string& exe,
              const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms);

// The picture gdb gives of a core of exe.
Session inspect_core(const std::string& exe, const std::string& core);

}  // namespace gdb
