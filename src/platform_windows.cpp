// Windows: the runtime library's thread start, thread names, an event for the
// start gate, Sleep, and the runtime's own stream lock.
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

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

// A manual-reset event, shut until main opens it; a thread passes it with one
// wait. Where it could not be made, the wait fails at once and the gate is
// open.
HANDLE gate = nullptr;

unsigned __stdcall run_body(void* body) {
  WaitForSingleObject(gate, INFINITE);
  reinterpret_cast<thread_body>(body)(nullptr);
  return 0;
}

}  // namespace

// Windows raises no signal for a write to a pipe without a reader: the write
// just fails. The Main Thread is named like the others.
void platform_init() {
  name_thread(GetCurrentThread(), L"Main Thread");
  gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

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

void open_start_gate() { SetEvent(gate); }

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }

// msvcrt.dll, which MinGW-w64 links against, has no _fputs_nolock or
// _fflush_nolock. Its stream lock is recursive, so the stream's own calls take
// it again at no risk while print_line holds it for the whole line.
void lock_stdout() { _lock_file(stdout); }
void unlock_stdout() { _unlock_file(stdout); }
bool stdout_failed() { return std::ferror(stdout) != 0; }
void put_stdout(const char* text) { std::fputs(text, stdout); }
void end_stdout_line() {
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
