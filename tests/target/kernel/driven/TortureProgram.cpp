// Register integrity across forced switches, driven by the host: the tick,
// and PendSV requests the host raises at arbitrary cycles, switch the three
// threads of torture/. `scenario` is the number of rounds per thread,
// `scenarioParameter` the time slice.
#include "Driven.h"
#include "KernelTest.h"
#include "Torture.h"

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  torture::addThreads(scenario, scenarioFinished);
  OS_Launch(scenarioParameter);
}
