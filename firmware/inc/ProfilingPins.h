// The LaunchPad's profiling pins: which pin shows on a logic analyser when
// each thread and handler runs. Board support, so that the kernel's handlers
// find their pins here as the drivers and the application do.
//
// Each has exactly one writer, which toggles it with a single store of the
// pin's bit to its port's DOUTTGL31_0, e.g.
// `GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;`. Logic_Init makes the first six
// outputs; LaunchPad_Init makes the last three (the LEDs).
#pragma once

#include <cstdint>

namespace profiling {
inline constexpr uint32_t DAS_PA8 = 1u << 8;         // GPIOA: DAS, first periodic task
inline constexpr uint32_t S2PUSH_PA9 = 1u << 9;      // GPIOA: S2Push, button task
inline constexpr uint32_t PRODUCER_PA16 = 1u << 16;  // GPIOA: Producer, lidar callback
inline constexpr uint32_t DISPLAY_PB1 = 1u << 1;     // GPIOB: Display thread
inline constexpr uint32_t CONSUMER_PB4 = 1u << 4;    // GPIOB: Consumer thread
inline constexpr uint32_t VIRUS_PB20 = 1u << 20;     // GPIOB: VirusDetector thread
inline constexpr uint32_t SYSTICK_PB22 = 1u << 22;   // GPIOB: SysTick_Handler
inline constexpr uint32_t TIMG8_PB26 = 1u << 26;     // GPIOB: TIMG8_IRQHandler
inline constexpr uint32_t TIMG7_PB27 = 1u << 27;     // GPIOB: TIMG7_IRQHandler
}  // namespace profiling
