// Loaded with LD_PRELOAD into a program under test: its FAIL_PTHREAD_CREATE'th
// call of pthread_create (counted from 1) fails with EPERM and starts nothing;
// every other call is the C library's own. Lets a test see what the program
// does when the system will not give it a thread.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>

namespace {

using create_function = int (*)(pthread_t*, const pthread_attr_t*,
                                void* (*)(void*), void*);

int calls = 0;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*body)(void*), void* arg) {
  const char* failing = std::getenv("FAIL_PTHREAD_CREATE");
  if (failing != nullptr && ++calls == std::atoi(failing)) {
    return EPERM;
  }
  static const auto real =
      reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, body, arg);
}
