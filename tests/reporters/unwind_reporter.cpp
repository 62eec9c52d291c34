// An in-process crash reporter of the simplest kind, as crash handlers on
// every architecture begin: loaded with LD_PRELOAD, it installs a SIGSEGV
// handler that walks the faulting thread's stack with the C++ runtime's own
// unwinder (libgcc's _Unwind_Backtrace, which reads the unwind tables) and
// writes one line per frame to standard error:
//
//   unwind: #N 0xADDRESS MODULE
//
// ADDRESS is where the frame is, as the module's own symbols give it (the
// load bias taken off), so a reader resolves it with nm; for a caller's
// frame it is one byte before the return address, inside the call. Then the
// handler restores the default action and raises the signal again, so the
// process still ends by SIGSEGV.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void write_text(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) {
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

struct Walk {
  int frame = 0;
};

_Unwind_Reason_Code each_frame(_Unwind_Context* context, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  int before_insn = 0;
  std::uintptr_t ip = _Unwind_GetIPInfo(context, &before_insn);
  if (ip == 0) {
    return _URC_END_OF_STACK;
  }
  if (!before_insn) {
    --ip;  // a return address: the call is just before it
  }
  Dl_info info{};
  link_map* module = nullptr;
  const char* name = "?";
  std::uintptr_t address = ip;
  if (dladdr1(reinterpret_cast<void*>(ip), &info,
              reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) != 0 &&
      module != nullptr) {
    address = ip - module->l_addr;
    name = info.dli_fname != nullptr ? info.dli_fname : "?";
  }
  char line[512];
  std::snprintf(line, sizeof line, "unwind: #%d 0x%llx %s\n", walk.frame,
                static_cast<unsigned long long>(address), name);
  write_text(line);
  return ++walk.frame < 64 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

void on_fault(int signo) {
  Walk walk;
  _Unwind_Backtrace(each_frame, &walk);
  write_text("unwind: end\n");
  // The default action, delivered once the handler returns.
  signal(signo, SIG_DFL);
  raise(signo);
}

__attribute__((constructor)) void install() {
  struct sigaction action {};
  action.sa_handler = on_fault;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace
