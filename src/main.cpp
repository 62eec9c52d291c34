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

// C stdio keeps a stream's error indicator once a write has failed, but it
// would still try every later write, and a pipe that has room again would take
// them. So nothing more is tried once the indicator is set: a failed standard
// output stays failed. The indicator is the stream's own, kept under its lock.
// Kept out of line: a thread caught printing shows print_line in its
// backtrace, and the early returns, once inlined, would leave a worker with two
// calls of fault_at_zero where its source has one.
NEVER_INLINE void print_line(const char* text) {
  if (std::ferror(stdout) != 0) {
    return;
  }
  std::fputs(text, stdout);
  if (std::ferror(stdout) != 0) {
    return;
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

// EX_OSERR of <sysexits.h>: the system could not give us a thread.
constexpr int cannot_start_thread = 71;

// A fixture whose worker never ran would never do its one job, so a thread
// that cannot be started ends the process at once, before any worker has
// printed or faulted, with the reason on standard error.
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
  for (;;) {
    print_line("Main Thread is still running...");
    sleep_ms(1000);
  }
}
