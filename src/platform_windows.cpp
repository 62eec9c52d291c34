// Windows: the runtime library's thread start, thread names and Sleep.
#include <process.h>
#include <windows.h>

#include <cerrno>

#include "platform.h"

namespace {

// SetThreadDescription came with Windows 10 1607, and MinGW's headers lack
// it: it is looked up at run time, so that faultdemo.exe still loads, and
// imports only what every Windows has, where it is missing.
void name_this_thread(const wchar_t* name) {
  using set_description = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set =
      reinterpret_cast<set_description>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) {
    set(GetCurrentThread(), name);
  }
}

// What a new thread runs, and what it calls itself. One for each of the two
// workers, which main starts one after the other; it lives for the process.
struct Start {
  thread_body body;
  wchar_t name[16];
};
Start starts[2];
int started = 0;

void __cdecl run_body(void* start) {
  const Start& own = *static_cast<Start*>(start);
  name_this_thread(own.name);
  own.body(nullptr);
}

}  // namespace

// Windows raises no signal for a write to a pipe without a reader: the write
// just fails. The Main Thread is named like the others.
void platform_init() { name_this_thread(L"Main Thread"); }

int launch_thread(thread_body body, const char* name) {
  if (started == 2) {
    return EAGAIN;
  }
  Start* start = &starts[started++];
  start->body = body;
  int i = 0;
  for (; name[i] != '\0' && i + 1 < 16; ++i) {
    start->name[i] = static_cast<wchar_t>(name[i]);
  }
  start->name[i] = L'\0';
  // The runtime wraps the body in its own exception filter, which finds only
  // the default action for SIGSEGV and hands an access violation on to the
  // system. It gives -1, with errno set, for a thread it cannot start.
  if (_beginthread(run_body, 0, start) == static_cast<uintptr_t>(-1)) {
    return errno != 0 ? errno : EAGAIN;
  }
  return 0;
}

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }
