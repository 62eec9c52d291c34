// Entry and the Main Thread's heartbeat.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "faultdemo.h"
#include "platform.h"

// A debugger or a core reader that prints thread2_faults beside the
// backtrace reads one byte.
static_assert(sizeof(bool) == 1, "thread2_faults is one byte");

bool thread2_faults = false;

// Each line (its text, its newline and the flush) goes out under the
// stream's own lock, as one unit: the lines of the three threads never run
// into each other. C stdio keeps a stream's error indicator once a write has
// failed, but it would still try every later write, and a pipe that has room
// again would take them. So nothing more is tried once the indicator is set:
// a failed standard output stays failed. The lock is let go before this
// returns, so a worker never faults holding it. Kept out of line: a thread
// caught printing shows print_line in its backtrace.
NEVER_INLINE void print_line(const char* text) {
  lock_stdout();
  if (!stdout_failed()) {
    put_stdout(text);
    if (!stdout_failed()) {
      end_stdout_line();
    }
  }
  unlock_stdout();
}

namespace {

// EX_OSERR of <sysexits.h>: the system could not give us a thread.
constexpr int cannot_start_thread = 71;

// A fixture whose worker never ran would never do its one job, so a thread
// that cannot be started ends the process, with the reason on standard error.
// The start gate stays shut then: the worker already started waits at it, and
// neither prints nor faults, however long that write takes.
void start(thread_body body, const char* name) {
  const int error = launch_thread(body, name);
  if (error != 0) {
    std::fprintf(stderr, "faultdemo: cannot start %s: %s\n", name,
                 std::strerror(error));
    std::_Exit(cannot_start_thread);
  }
}

}  // namespace

// Only the number of arguments matters; their content is never looked at.
int main(int argc, char** /*argv*/) {
  platform_init();
  if (argc > 1) {
    thread2_faults = true;
  }
  start(thread2_proc, "Thread 2");
  start(thread1_proc, "Thread 1");
  open_start_gate();
  for (;;) {
    print_line("Main Thread is still running...");
    sleep_ms(1000);
  }
}
