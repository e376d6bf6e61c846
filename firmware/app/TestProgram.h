// The test program's interrupt tasks and threads: the 1 ms acquisition task,
// the lidar pipeline (producer, consumer, display), the button's status page
// and the flash checksum thread. realmain (app_main.cpp) wires them up.
#pragma once

#include <cstdint>

extern "C" {

// TIMG7 interrupt, every 1 ms, priority 0: samples the infrared sensor,
// filters it, converts it to mm and records the sampling jitter.
void DAS(void);

// UART2 interrupt, once per good lidar frame: median-filters the distance and
// puts it into the kernel FIFO, counting drops in DataLost.
void Producer(uint32_t data);

// Thread: starts the lidar link and Display, then transforms blocks of 16
// FIFO values and mails each block's mean to Display.
void Consumer(void);

// Thread: shows each mailed mean on the top half of the LCD.
void Display(void);

// GROUP1 interrupt on a press of S2 (or the interpreter thread): adds a
// ButtonWork thread unless the last accepted press was 20 ms ago or less.
void S2Push(void);

// Thread: draws the status page on the bottom half of the LCD, then ends.
void ButtonWork(void);

// Thread, never blocks: sums the program flash over and over.
void VirusDetector(void);

// Any context: wrap-around sum of the words from byte address start (a
// multiple of 4) up to, not including, end.
uint32_t Check(uint32_t start, uint32_t end);

// Start-up (from main), interrupts disabled: the test program's start-up;
// never returns.
[[noreturn]] int realmain(void);

}  // extern "C"
