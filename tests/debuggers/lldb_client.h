// faultdemo under lldb, driven by lldb_driver.py through lldb's Python API in
// batch mode: what lldb saw at each fault, and how the session ended.
#pragma once

#include <string>
#include <vector>

#include "session.h"
#include "tools.h"

namespace lldb {

using debuggers::Action;
using debuggers::End;
using debuggers::Fault;
using debuggers::Session;

// The lldb Python module the driver needs; Debian's lldb does not find it by
// itself. Its path is "" where CMake did not find it.
extern const support::Tool python_module;

// Starts exe with args under lldb and meets each fault with the next action;
// after watch_ms (0: no limit) a process still alive is counted and killed.
// lldb does not tell a process ended by a signal from one that exited: such
// an end is End::unknown, with the number as its value.
Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms);

// The picture lldb gives of a core of exe: no thread names, no fault address
// and no si_code.
Session inspect_core(const std::string& exe, const std::string& core);

}  // namespace lldb
