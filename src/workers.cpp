// The two worker threads and the access violation they commit.
#include <cstdint>

#include "faultdemo.h"
#include "platform.h"

// Declared ahead and not static: the store stays in a function of its own
// with an external symbol, which every backtrace at the fault names.
void fault_at_zero();

// The address is read from a volatile object, so the optimiser cannot see that
// it is null: it can neither drop the store nor turn it into a trap. What runs
// is one 32-bit store of 0 to address 0.
NEVER_INLINE void fault_at_zero() {
  volatile std::int32_t* volatile const target = nullptr;
  *target = 0;
}

// Each body takes the untyped pointer a thread start routine takes, null and
// never read, so that a backtrace shows the worker as thread1_proc(void*),
// as watchers of such programs expect.
void thread1_proc(void* /*arg*/) {
  sleep_ms(1000);
  print_line("Thread 1 is about to experience an AV exception...");
  fault_at_zero();
  // Reached only when a debugger moves the thread past the store: the thread
  // then ends normally.
}

void thread2_proc(void* /*arg*/) {
  sleep_ms(2000);
  if (thread2_faults) {
    print_line("Thread 2 is about to experience an AV exception...");
    fault_at_zero();
  }
  for (;;) {
    print_line("Thread 2 is still running...");
    sleep_ms(1000);
  }
}
