// POSIX threads, a semaphore for the start gate, nanosleep, stdio's own
// stream lock, and Linux's prctl for a thread's own name.
#include "platform.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// What a new thread needs before its body runs. faultdemo starts two.
struct Start {
  thread_body body;
  const char* name;
};
Start starts[2];
unsigned started = 0;

// Shut (0) until main opens it; each thread that passes posts again, so that
// the gate stays open behind it.
sem_t gate;

void pass_start_gate() {
  while (sem_wait(&gate) != 0 && errno == EINTR) {
  }
  sem_post(&gate);
}

extern "C" void* run_body(void* start_arg) {
  const Start& start = *static_cast<const Start*>(start_arg);
  // The thread's own name needs no /proc, and is the one that in-process
  // watchers such as the sanitizers learn a thread's name from.
  prctl(PR_SET_NAME, start.name, 0, 0, 0);
  pass_start_gate();
  start.body(nullptr);
  return nullptr;
}

}  // namespace

void platform_init() {
  // Without this, the first line written to a pipe with no reader would end
  // the process by SIGPIPE, and a line that does not fit under the file-size
  // limit by SIGXFSZ, long before the intended fault: the write fails with
  // EPIPE or EFBIG instead. The Main Thread keeps its name: on Linux it is
  // the process's, which ps, core_pattern's %e and the core itself show.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  sem_init(&gate, 0, 0);
}

int launch_thread(thread_body body, const char* name) {
  if (started == sizeof starts / sizeof starts[0]) {
    return EAGAIN;
  }
  Start* start = &starts[started];
  *start = Start{body, name};
  pthread_attr_t attr;
  int error = pthread_attr_init(&attr);
  if (error != 0) {
    return error;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  error = pthread_create(&thread, &attr, run_body, start);
  pthread_attr_destroy(&attr);
  if (error == 0) {
    ++started;
    // Named here too, before this returns, so that a watcher that looks as
    // soon as the first line is out finds every name. The thread is
    // detached, but it cannot end before the gate opens. This goes through
    // /proc/self/task/TID/comm, and changes nothing where that is missing or
    // another PID namespace's. At most 15 characters on Linux; a name that is
    // refused is left unset.
    pthread_setname_np(thread, name);
  }
  return error;
}

void open_start_gate() { sem_post(&gate); }

void sleep_ms(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A sleep interrupted by a signal (a debugger attaching, say) sleeps on for
  // what is left of it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The writes are calls into the C library, never stdio's inline fputc: a
// ThreadSanitizer build would see the inline one's writes to the stream from
// two threads, but not flockfile's lock around them.
void lock_stdout() { flockfile(stdout); }
void unlock_stdout() { funlockfile(stdout); }
bool stdout_failed() { return ferror_unlocked(stdout) != 0; }
void put_stdout(const char* text) { fputs_unlocked(text, stdout); }
void end_stdout_line() {
  fputs_unlocked("\n", stdout);
  fflush_unlocked(stdout);
}
