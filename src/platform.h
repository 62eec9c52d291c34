// The little that faultdemo needs from the system it runs on. Each system has
// its own implementation file beside this header.
#pragma once

using thread_body = void (*)(void*);

// Called first thing in main. Where writing to a pipe whose reader has gone,
// or to a file beyond the file-size limit, raises a signal (SIGPIPE and
// SIGXFSZ on POSIX), makes that write fail like any other output error
// instead of ending the process. Where the Main Thread's name is not the
// process's own (Windows), names it "Main Thread". It installs no handler of
// any kind: every other signal keeps its default action.
void platform_init();

// Starts a thread that waits at the start gate and then runs body(nullptr),
// with the default stack size; it is never joined. It has the OS-level name
// `name` before this returns. Where a creator's naming can fail unseen (on
// Linux it goes through /proc), the thread also names itself, first thing.
// A name that cannot be set changes nothing else. Returns 0, or the system's
// reason (an errno value) when the thread cannot be started.
int launch_thread(thread_body body, const char* name);

// Opens the start gate, once, for every thread that launch_thread started or
// will start. A thread passes the gate once and never touches it again. Not
// called when a start fails, so that no worker ever prints or faults then.
void open_start_gate();

// Suspends the calling thread for the given number of milliseconds.
void sleep_ms(unsigned milliseconds);

// Standard output for print_line. lock_stdout takes the stream's own lock,
// which the calls between it and unlock_stdout expect to be held, so that a
// whole line goes out as one unit.
void lock_stdout();
void unlock_stdout();
bool stdout_failed();  // the stream's error indicator is set
void put_stdout(const char* text);
void end_stdout_line();  // a newline, then a flush

// Keeps a function out of line and out of interprocedural analysis, so that it
// stays a frame of its own in every backtrace.
#if defined(_MSC_VER)
#define NEVER_INLINE __declspec(noinline)
#elif defined(__clang__)
#define NEVER_INLINE __attribute__((noinline))
#else
#define NEVER_INLINE __attribute__((noipa))
#endif
