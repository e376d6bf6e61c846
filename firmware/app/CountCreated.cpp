// The one writer of NumCreated after start-up.
#include "app/CountCreated.h"

#include "app/AppGlobals.h"
#include "kernel/OS.h"

// The increment is a load, add and store: a button interrupt between the load
// and the store would lose its own increment, hence the critical section.
void countCreated(int added) {
  const int32_t sr = StartCritical();
  NumCreated = NumCreated + static_cast<uint32_t>(added);
  EndCritical(sr);
}
