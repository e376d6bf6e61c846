// The MSPM0G3507 variant ends right away; the board counts instructions itself.
#include "BenchFinish.h"

extern "C" void bench_finish() { semihosting_exit(); }
