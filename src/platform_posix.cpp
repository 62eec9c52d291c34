// POSIX threads, nanosleep and SIGPIPE.
#include "platform.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

void platform_init() {
  // Without this, the first line written to a pipe with no reader would end
  // the process by SIGPIPE long before the intended fault. The Main Thread
  // keeps its name: on Linux it is the process's, which ps, core_pattern's %e
  // and the core itself show.
  signal(SIGPIPE, SIG_IGN);
}

namespace {

extern "C" void* run_body(void* body) {
  reinterpret_cast<thread_body>(body)(nullptr);
  return nullptr;
}

}  // namespace

int launch_thread(thread_body body, const char* name) {
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error != 0) {
    return error;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  error =
      pthread_create(&thread, &attr, run_body, reinterpret_cast<void*>(body));
  pthread_attr_destroy(&attr);
  if (error == 0) {
    // Named before this returns, so that a watcher that looks as soon as
    // the first line is out finds every name. The thread is detached, but it
    // sleeps a second before it can end. At most 15 characters on Linux; a
    // name that is refused is left unset.
    pthread_setname_np(thread, name);
  }
  return error;
}

void sleep_ms(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A sleep interrupted by a signal (a debugger attaching, say) sleeps on for
  // what is left of it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
