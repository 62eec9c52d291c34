// Entry and the Main Thread's heartbeat.
#include <iostream>

#include "faultdemo.h"
#include "platform.h"

static_assert(sizeof(bool) == 1, "thread2_faults is one byte");

bool thread2_faults = false;

void print_line(const char* text) {
  std::cout << text;
  std::cout << std::endl;
}

// Only the number of arguments matters; their content is never looked at.
int main(int argc, char** /*argv*/) {
  platform_init();
  if (argc > 1) {
    thread2_faults = true;
  }
  launch_thread(thread2_proc);
  launch_thread(thread1_proc);
  for (;;) {
    print_line("Main Thread is still running...");
    sleep_ms(1000);
  }
}
