// Windows: the runtime library's thread start and Sleep.
#include <process.h>
#include <windows.h>

#include "platform.h"

// Windows raises no signal for a write to a pipe without a reader: the write
// just fails. Nothing to do.
void platform_init() {}

void launch_thread(thread_body body) {
  // The runtime wraps the body in its own exception filter, which finds only
  // the default action for SIGSEGV and hands an access violation on to the
  // system.
  _beginthread(body, 0, nullptr);
}

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }
