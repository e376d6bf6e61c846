// The pin states LaunchPad_Init and Logic_Init leave, read back from IOMUX and
// the ports, and the profiling toggles as single-pin stores.
#include "BoardTest.h"
#include "Clock.h"
#include "app/Logic.h"
#include "drivers/LaunchPad.h"
#include "mspm0g3507.h"

namespace {

struct PinControl {
  unsigned pincm;  // the data sheet's PINCMn
  uint32_t value;
};

uint32_t pincm(unsigned n) { return IOMUX->SECCFG.PINCM[hw::pincmIndex(n)]; }

constexpr uint32_t PA0 = 1u << 0, PA18 = 1u << 18, PB21 = 1u << 21;
constexpr uint32_t LED_OUTPUTS_B = (1u << 22) | (1u << 26) | (1u << 27);

}  // namespace

// The clock start-up can route the PLL's CLK1 to PA14 (function 6, high drive).
BOARD_TEST(clock_output_reaches_pa14_when_asked) {
  Clock_Init80MHz(1);
  CHECK_EQ(pincm(36), 0x00100086u);
}

BOARD_TEST(launchpad_init_sets_up_leds_and_switches) {
  // Port state a previous owner could have left: the ports' reset clears it.
  ActivatePortA_B();
  GPIOA->DOE31_0 = 0xFFFFFFFFu;
  GPIOB->DOUT31_0 = 0xFFFFFFFFu;

  LaunchPad_Init();

  const PinControl pins[] = {{1, 0x00000081},  {40, 0x00050081}, {49, 0x00060081},
                             {50, 0x00000081}, {57, 0x00000081}, {58, 0x00000081}};
  for (const PinControl& pin : pins) CHECK_EQ(pincm(pin.pincm), pin.value);
  CHECK_EQ(GPIOA->DOE31_0, PA0);  // no other pin of either port drives
  CHECK_EQ(GPIOB->DOE31_0, LED_OUTPUTS_B);
  CHECK_EQ(GPIOA->DOUT31_0 & PA0, 0u);
  CHECK_EQ(GPIOB->DOUT31_0 & LED_OUTPUTS_B, 0u);
  // The switches rest at their pulls: S1 low, S2 high.
  CHECK_EQ(GPIOA->DIN31_0 & PA18, 0u);
  CHECK_EQ(GPIOB->DIN31_0 & PB21, PB21);
}

BOARD_TEST(logic_init_adds_the_profiling_outputs) {
  LaunchPad_Init();
  Logic_Init();

  const PinControl pins[] = {{19, 0x81}, {20, 0x81}, {38, 0x81}, {17, 0x81}, {13, 0x81}, {48, 0x81}};
  for (const PinControl& pin : pins) CHECK_EQ(pincm(pin.pincm), pin.value);
  CHECK_EQ(GPIOA->DOE31_0, PA0 | 0x00010300u);
  CHECK_EQ(GPIOB->DOE31_0, LED_OUTPUTS_B | 0x00100012u);
  CHECK_EQ(GPIOA->DOUT31_0, 0u);  // left at the port reset's low level
  CHECK_EQ(GPIOB->DOUT31_0, 0u);
}

// Each pin constant is one bit, and toggling it moves that pin alone.
BOARD_TEST(profiling_toggles_move_one_pin_each) {
  LaunchPad_Init();
  Logic_Init();
  hw::GpioRegs* const a = GPIOA;
  hw::GpioRegs* const b = GPIOB;
  struct Toggle {
    hw::GpioRegs* port;
    uint32_t pin;
  };
  const Toggle toggles[] = {
      {a, profiling::DAS_PA8},      {a, profiling::S2PUSH_PA9},   {a, profiling::PRODUCER_PA16},
      {b, profiling::DISPLAY_PB1},  {b, profiling::CONSUMER_PB4}, {b, profiling::VIRUS_PB20},
      {b, profiling::SYSTICK_PB22}, {b, profiling::TIMG8_PB26},   {b, profiling::TIMG7_PB27}};
  for (const Toggle& t : toggles) {
    hw::GpioRegs* const port = t.port;
    CHECK_EQ(port->DOE31_0 & t.pin, t.pin);  // an output after the two initialisers
    const uint32_t before = port->DOUT31_0;
    port->DOUTTGL31_0 = t.pin;
    CHECK_EQ(port->DOUT31_0 ^ before, t.pin);
    port->DOUTTGL31_0 = t.pin;
    CHECK_EQ(port->DOUT31_0, before);
  }
}
