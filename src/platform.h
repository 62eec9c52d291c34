// The little that faultdemo needs from the system it runs on. Each system has
// its own implementation file beside this header.
#pragma once

using thread_body = void (*)(void*);

// Called first thing in main. Where writing to a pipe whose reader has gone
// raises a signal (SIGPIPE on POSIX), makes that write fail like any other
// output error instead of ending the process. Where the Main Thread's name is
// not the process's own (Windows), names it "Main Thread". It installs no
// handler of any kind: every other signal keeps its default action.
void platform_init();

// Starts a thread running body(nullptr), with the default stack size, and
// gives it the OS-level name `name` before it returns. The thread is never
// joined. A name that cannot be set changes nothing else. Returns 0, or the
// system's reason (an errno value) when the thread cannot be started.
int launch_thread(thread_body body, const char* name);

// Suspends the calling thread for the given number of milliseconds.
void sleep_ms(unsigned milliseconds);

// Keeps a function out of line and out of interprocedural analysis, so that it
// stays a frame of its own in every backtrace.
#if defined(_MSC_VER)
#define NEVER_INLINE __declspec(noinline)
#elif defined(__clang__)
#define NEVER_INLINE __attribute__((noinline))
#else
#define NEVER_INLINE __attribute__((noipa))
#endif
