// NumCreated is incremented from threads (Consumer, the interpreter's call of
// S2Push) and from the button interrupt (S2Push); this is the one place that
// does so, atomically with respect to every interrupt.
#pragma once

// Start-up, thread or handler: NumCreated += added, in a critical section.
void countCreated(int added);
