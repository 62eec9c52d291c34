/* The floor faultdemo's start-up is measured against: a plain C program that
 * prints one line, as faultdemo's first, and exits. */
#include <stdio.h>

int main(void) {
  fputs("Main Thread is still running...", stdout);
  fputc('\n', stdout);
  fflush(stdout);
  return 0;
}
