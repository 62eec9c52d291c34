// What the three threads of faultdemo share.
#pragma once

// Writes text, then a newline, to standard output and flushes it, all before
// returning. Text and newline are two separate stream operations, so the lines
// of two threads can interleave at that boundary. Output results are never
// examined: once the stream has failed, later lines are dropped silently.
void print_line(const char* text);

// Set by main, before any worker exists, when faultdemo is started with at
// least one argument; read once by Thread 2. Plain storage: starting the
// thread makes the write visible to it.
extern bool thread2_faults;

// Worker bodies, started by main with a null argument and never joined.
void thread1_proc(void* arg);
void thread2_proc(void* arg);
