// What every debugger must show at each of faultdemo's faults.
#pragma once

#include <string>

#include "output.h"
#include "session.h"

namespace debuggers {

// Who faults, in turn: Thread 1 with all three threads alive, then, if
// armed, Thread 2 once Thread 1 has been moved on and has ended.
struct Faulting {
  const char* worker;
  const char* name;
  const std::string& announcement;
  std::size_t threads;
};
inline const Faulting faulting[] = {
    {"thread1_proc", "Thread 1", expected::thread1_announces, 3},
    {"thread2_proc", "Thread 2", expected::thread2_announces, 2},
};

// What the debugger can tell of the signal beyond its number.
enum class Siginfo {
  full,       // its code and the fault address too
  just_signo  // as lldb reads a core
};

// What every fault of faultdemo looks like: one 32-bit store of 0 through a
// register, to address 0, in fault_at_zero, called from the worker's body.
// (A core keeps no thread names; a live process shows them: see
// expect_live_fault_picture.) Checks that with gtest.
void expect_fault_picture(const Fault& fault, const Faulting& who,
                          Siginfo siginfo = Siginfo::full);

// The same, and the faulting thread carries the worker's name.
void expect_live_fault_picture(const Fault& fault, const Faulting& who);

}  // namespace debuggers
