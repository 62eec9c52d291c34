// POSIX threads, nanosleep and SIGPIPE.
#include "platform.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

void platform_init() {
  // Without this, the first line written to a pipe with no reader would end
  // the process by SIGPIPE long before the intended fault.
  signal(SIGPIPE, SIG_IGN);
}

namespace {

extern "C" void* run_body(void* body) {
  reinterpret_cast<thread_body>(body)(nullptr);
  return nullptr;
}

}  // namespace

void launch_thread(thread_body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  pthread_create(&thread, &attr, run_body, reinterpret_cast<void*>(body));
  pthread_attr_destroy(&attr);
}

void sleep_ms(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A sleep interrupted by a signal (a debugger attaching, say) sleeps on for
  // what is left of it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
