// Kernel initialisation: the first call of the application's start-up. It
// brings up the console and the LCD, drivers that build on the kernel, so it
// is a layer of its own above the drivers (kernel_init), though a kernel file.
#pragma once

extern "C" {

// Start-up, once, after the clock and the board pins: disables interrupts,
// starts the time base, brings up the console and the LCD with its title
// line, and resets the thread table, the task slots, the millisecond count
// and the jitter records. Returns with interrupts still disabled.
void OS_Init(void);

}  // extern "C"
