// Port power-up and the LaunchPad's LED and switch pins.
#include "drivers/LaunchPad.h"

#include "mspm0g3507.h"

namespace {

constexpr uint32_t POWER_UP_CYCLES = 24;

constexpr uint32_t GPIO_INPUT_PULL_DOWN = hw::pincm::INPUT_ENABLE | hw::pincm::PULL_DOWN | hw::pincm::GPIO;
constexpr uint32_t GPIO_INPUT_PULL_UP = hw::pincm::INPUT_ENABLE | hw::pincm::PULL_UP | hw::pincm::GPIO;
static_assert(GPIO_INPUT_PULL_DOWN == 0x00050081u && GPIO_INPUT_PULL_UP == 0x00060081u);

struct PinSetting {
  unsigned pincm;  // the data sheet's PINCMn
  uint32_t value;
};

// In the order they are written.
constexpr PinSetting LAUNCHPAD_PINS[] = {
    {1, hw::pincm::GPIO},        // PA0  LED1
    {40, GPIO_INPUT_PULL_DOWN},  // PA18 S1
    {49, GPIO_INPUT_PULL_UP},    // PB21 S2
    {50, hw::pincm::GPIO},       // PB22 LED, SysTick profiling
    {57, hw::pincm::GPIO},       // PB26 LED, TIMG8 profiling
    {58, hw::pincm::GPIO},       // PB27 LED, TIMG7 profiling
};

constexpr uint32_t PORTA_OUTPUTS = 1u << 0;
constexpr uint32_t PORTB_OUTPUTS = profiling::SYSTICK_PB22 | profiling::TIMG8_PB26 | profiling::TIMG7_PB27;
static_assert(PORTB_OUTPUTS == 0x0C400000u);

// The same fixed four-cycle loop as Clock_Delay, kept private to this module.
[[gnu::naked, gnu::noinline]] void Delay(uint32_t) {
  __asm volatile(
      "   .syntax unified \n"
      "   subs r0, #2   \n"
      "1: subs r0, #4   \n"
      "   nop           \n"
      "   bhs  1b       \n"
      "   bx   lr       \n"
      "   .syntax divided \n");
}

}  // namespace

void ActivatePortA_B(void) {
  GPIOA->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  GPIOB->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  GPIOA->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  GPIOB->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Delay(POWER_UP_CYCLES);
}

void LaunchPad_Init(void) {
  ActivatePortA_B();
  for (const PinSetting& pin : LAUNCHPAD_PINS) IOMUX->SECCFG.PINCM[hw::pincmIndex(pin.pincm)] = pin.value;
  GPIOA->DOE31_0 |= PORTA_OUTPUTS;
  GPIOB->DOE31_0 |= PORTB_OUTPUTS;
  GPIOA->DOUT31_0 &= ~PORTA_OUTPUTS;
  GPIOB->DOUT31_0 &= ~PORTB_OUTPUTS;
}
