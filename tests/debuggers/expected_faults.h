// What a debugger must show of faultdemo, wherever it runs: the picture at each
// fault, and what the program does when a thread is moved past its store or
// its fault is delivered.
#pragma once

#include <cstddef>
#include <string>

#include "machine_code.h"
#include "session.h"

namespace debuggers {

// What the target tells the debugger besides threads, frames and
// instructions.
struct Gives {
  bool siginfo;  // the signal's code and the fault address
  bool thread_names;
};
// A live Linux process gives it all.
inline constexpr Gives live_process{true, true};
// A core keeps no thread names.
inline constexpr Gives core_file{true, false};
// lldb reads from a core neither $_siginfo's fields nor thread names.
inline constexpr Gives core_file_to_lldb{false, false};
// qemu-user's gdb stub gives no $_siginfo (no signal code, no fault address)
// and no thread names.
inline constexpr Gives emulator_stub{false, false};

// The function whose store faults, as frames name it.
extern const char* const faulting_function;

// Who faults, in turn: Thread 1 with all three threads alive, then, if
// armed, Thread 2 once Thread 1 has been moved on and has ended.
struct Faulting {
  const std::string& worker;
  const std::string& name;
  const std::string& announcement;
  std::size_t threads;
};
extern const Faulting thread1_faults;
extern const Faulting thread2_faults;

// One 32-bit store of 0 through a register (arch's, where known), to
// address 0, in fault_at_zero, called from the worker's body.
void expect_fault_picture(const Fault& fault, const Faulting& who,
                          const machine_code::Architecture* arch,
                          const Gives& gives);

// Moved past each of its `faults` stores, the faulting thread goes on:
// Thread 1 ends, and Thread 2, armed or not, ends up printing its heartbeat
// once a second beside the Main Thread's, from about 2 s on.
void expect_resumed_past_every_store(const Session& s, std::size_t faults,
                                     const machine_code::Architecture* arch,
                                     const Gives& gives);

// Delivered, Thread 1's SIGSEGV ends the whole process there and then: an
// armed Thread 2 never gets to announce its own.
void expect_first_fault_ends_the_process(const Session& s,
                                         const machine_code::Architecture* arch,
                                         const Gives& gives);

}  // namespace debuggers
