// faultdemo under gdb, driven by gdb_driver.py in batch mode: what gdb saw
// at each fault, and how the session ended.
#pragma once

#include <string>
#include <vector>

#include "session.h"

namespace gdb {

using debuggers::Action;
using debuggers::End;
using debuggers::Fault;
using debuggers::Session;

// Starts exe with args under gdb and meets each fault with the next action;
// after watch_ms (0: no limit) a process still alive is counted and killed.
Session debug(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<Action>& actions, int watch_ms);

// The picture gdb gives of a core of exe.
Session inspect_core(const std::string& exe, const std::string& core);

}  // namespace gdb
