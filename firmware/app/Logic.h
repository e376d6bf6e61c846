// The profiling pins that threads and handlers of the application toggle
// (drivers/LaunchPad.h names them and their writers).
#pragma once

extern "C" {

// Start-up, after LaunchPad_Init has powered the ports: PA8, PA9, PA16, PB4,
// PB1 and PB20 become outputs, left at the level the port reset gave them.
void Logic_Init(void);

}  // extern "C"
