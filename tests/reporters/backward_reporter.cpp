// An in-process crash reporter, as users put one into a program that has none
// of its own: backward-cpp's signal handling, built into a library that is
// loaded with LD_PRELOAD. On a fatal signal it writes the faulting thread's
// backtrace and the signal's details to standard error, then raises the
// signal again, so the process still ends by it.
#include <backward.hpp>

namespace {

backward::SignalHandling reporter;

}  // namespace
