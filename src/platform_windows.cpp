// Windows: the runtime library's thread start, thread names and Sleep.
#include <process.h>
#include <windows.h>

#include <cerrno>

#include "platform.h"

namespace {

// SetThreadDescription came with Windows 10 1607, and MinGW's headers lack
// it: it is looked up at run time, so that faultdemo.exe still loads, and
// imports only what every Windows has, where it is missing.
void name_thread(HANDLE thread, const wchar_t* name) {
  using set_description = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set =
      reinterpret_cast<set_description>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) {
    set(thread, name);
  }
}

unsigned __stdcall run_body(void* body) {
  reinterpret_cast<thread_body>(body)(nullptr);
  return 0;
}

}  // namespace

// Windows raises no signal for a write to a pipe without a reader: the write
// just fails. The Main Thread is named like the others.
void platform_init() { name_thread(GetCurrentThread(), L"Main Thread"); }

int launch_thread(thread_body body, const char* name) {
  // The runtime wraps the body in its own exception filter, which finds only
  // the default action for SIGSEGV and hands an access violation on to the
  // system. It gives 0, with errno set, for a thread it cannot start.
  const uintptr_t thread = _beginthreadex(
      nullptr, 0, run_body, reinterpret_cast<void*>(body), 0, nullptr);
  if (thread == 0) {
    return errno != 0 ? errno : EAGAIN;
  }
  // Named through the handle before this returns, so that a watcher that
  // looks as soon as the first line is out finds every name; the handle is
  // then closed, the thread never being joined.
  wchar_t wide[16];
  int i = 0;
  for (; name[i] != '\0' && i + 1 < 16; ++i) {
    wide[i] = static_cast<wchar_t>(name[i]);
  }
  wide[i] = L'\0';
  const HANDLE handle = reinterpret_cast<HANDLE>(thread);
  name_thread(handle, wide);
  CloseHandle(handle);
  return 0;
}

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }
