// Host-test access to the filters' start-up state. The firmware never calls
// this; section garbage collection leaves it out of the image.
#pragma once

// Returns every filter of LPF to its start-up state (zero history, n = 3).
void LPF_ResetForTest();
