// Breakpad's Linux client, as a crash-reporter developer puts it into a
// program that has none of its own: a google_breakpad::ExceptionHandler built
// into a library that is loaded with LD_PRELOAD. It writes a minidump of a
// crash into the folder that BREAKPAD_DUMP_DIR names, says on standard error
// where, and leaves the signal to its default action, so the process still
// ends by it. Without BREAKPAD_DUMP_DIR it installs nothing.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "client/linux/handler/exception_handler.h"

namespace {

void say(const char* text) {
  // Nothing to do where standard error is gone.
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
  }
}

// Runs in the signal handler, after the dump is written: only write(2).
bool dump_written(const google_breakpad::MinidumpDescriptor& descriptor,
                  void* /*context*/, bool succeeded) {
  say(succeeded ? "breakpad: minidump written to "
                : "breakpad: no minidump in ");
  say(descriptor.path());
  say("\n");
  return succeeded;
}

google_breakpad::ExceptionHandler* install() {
  const char* dir = std::getenv("BREAKPAD_DUMP_DIR");
  if (dir == nullptr || *dir == '\0') {
    return nullptr;
  }
  return new google_breakpad::ExceptionHandler(
      google_breakpad::MinidumpDescriptor(dir), nullptr, dump_written, nullptr,
      true, -1);
}

// Installed as the library is loaded, before faultdemo's main runs; it lives
// as long as the process.
google_breakpad::ExceptionHandler* const handler = install();

}  // namespace
