/* A program on newlib's semihosting back end (rdimon): formatted output on
 * both streams through the C library, then exit() with a status that vboard
 * must pass on. */
#include <stdio.h>
#include <stdlib.h>

extern void initialise_monitor_handles(void);

int main(void) {
  initialise_monitor_handles();
  int sum = 0;
  for (int i = 1; i <= 10; ++i) sum += i;
  printf("sum of 1..10 = %d\n", sum);
  volatile double half_seven = 3.5;
  printf("3.5 * 2 = %.2f\n", half_seven * 2);
  fprintf(stderr, "on stderr\n");
  exit(3);
}
