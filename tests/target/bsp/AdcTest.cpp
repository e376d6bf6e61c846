// ADC0 on the board's inputs: the infrared sensor on channel 3 at its default
// 300 mm (159 + 268130 / 300 counts of 3.3 V), 0 V on every other channel.
// An interrupt of our own (TIMG12, one-shot, priority 0) samples at chosen
// cycles inside ADC0_Init and ADC0_In, as the periodic acquisition task may.
#include "ADC.h"
#include "BoardTest.h"
#include "Clock.h"
#include "mspm0g3507.h"
#include "startup/handlers.h"

namespace {

constexpr uint32_t INFRARED_CHANNEL = 3, GROUNDED_CHANNEL = 5;
constexpr uint32_t VDDA_REFERENCE = 0, INTERNAL_REFERENCE = 0x200;
constexpr uint32_t INFRARED_AT_VDDA = 1053;  // 0.848 V of 3.3 V
constexpr uint32_t INFRARED_AT_VREF = 1390;  // 0.848 V of 2.5 V
// Beyond the whole of ADC0_Init with the internal reference (VREF settles in 20 us).
constexpr uint32_t REINIT_SPAN_CYCLES = 2000;

volatile uint32_t interruptSample;
volatile bool interruptRan;

void boot() {
  static bool booted = false;
  if (booted) return;
  booted = true;
  hw::disableInterrupts();
  Clock_Init80MHz(0);
  // TIMG12 as a one-shot at the bus clock, free of the kernel here.
  TIMG12->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  TIMG12->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Clock_Delay(24);
  TIMG12->CLKSEL = hw::CLKSEL_BUSCLK;
  TIMG12->COMMONREGS.CCLKCTL = hw::timg::CCLKCTL_CLKEN;
  TIMG12->CPU_INT.IMASK = hw::timg::INT_ZERO;
  hw::irqSetPriority(hw::irq::TIMG12, 0);
  hw::irqEnable(hw::irq::TIMG12);
}

// The interrupt samples `cycles` bus cycles from now (plus a fixed lead).
void sampleAfter(uint32_t cycles) {
  interruptRan = false;
  TIMG12->COUNTERREGS.CTRCTL = 0;  // stopped; one-shot, down, loads LOAD on enable
  TIMG12->COUNTERREGS.LOAD = cycles;
  TIMG12->COUNTERREGS.CTRCTL = hw::timg::CTRCTL_EN;
}

void waitForInterruptSample() {
  while (!interruptRan) {
  }
}

}  // namespace

void TIMG12_IRQHandler() {
  (void)TIMG12->CPU_INT.IIDX;
  interruptSample = ADC0_In();
  interruptRan = true;
}

BOARD_TEST(samples_follow_the_selected_channel) {
  boot();
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
  CHECK_EQ(ADC0->ULLMEM.MEMCTL[0], INFRARED_CHANNEL);
  CHECK_EQ(ADC0_In(), INFRARED_AT_VDDA);
  CHECK_EQ(ADC0_In(), INFRARED_AT_VDDA);  // and again: each call converts anew

  ADC0_Init(GROUNDED_CHANNEL, VDDA_REFERENCE);
  CHECK_EQ(ADC0_In(), 0u);
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
  CHECK_EQ(ADC0_In(), INFRARED_AT_VDDA);
}

// The internal reference: ADC0_Init returns with VREF ready; with VDDA it
// leaves VREF alone.
BOARD_TEST(internal_reference_is_started_and_awaited) {
  boot();
  ADC0_Init(INFRARED_CHANNEL, INTERNAL_REFERENCE);
  CHECK_EQ(VREF->CTL1 & hw::vref::CTL1_READY, hw::vref::CTL1_READY);
  CHECK_EQ(ADC0_In(), INFRARED_AT_VREF);

  VREF->CTL2 = 0x00050005u;  // a marker that a VREF reset would clear
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
  CHECK_EQ(VREF->CTL2, 0x00050005u);
  CHECK_EQ(ADC0_In(), INFRARED_AT_VDDA);
  VREF->CTL2 = 0;
}

// A channel above 31 would carry into VRSEL; it is refused and the converter
// keeps sampling what it sampled.
BOARD_TEST(channel_above_31_leaves_the_adc_as_it_was) {
  boot();
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
  const uint32_t refused[] = {32, 32 + GROUNDED_CHANNEL, INTERNAL_REFERENCE + INFRARED_CHANNEL, 0xFFFFFFFFu};
  for (uint32_t channel : refused) {
    ADC0_Init(channel, VDDA_REFERENCE);
    CHECK_EQ(ADC0->ULLMEM.MEMCTL[0], INFRARED_CHANNEL);
    CHECK_EQ(ADC0_In(), INFRARED_AT_VDDA);
  }
}

// A reference other than VRSEL's four values would spill into the fields
// beside it (or carry into CHANSEL); it is refused like a wrong channel.
BOARD_TEST(reference_other_than_the_four_leaves_the_adc_as_it_was) {
  boot();
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
  const uint32_t refused[] = {0x400, 0x1000, INTERNAL_REFERENCE + 1, 0x80, 0xFFFFFFFFu};
  for (uint32_t reference : refused) {
    ADC0_Init(GROUNDED_CHANNEL, reference);
    CHECK_EQ(ADC0->ULLMEM.MEMCTL[0], INFRARED_CHANNEL);
    CHECK_EQ(ADC0_In(), INFRARED_AT_VDDA);
  }
  ADC0_Init(GROUNDED_CHANNEL, 0x300);  // behaves as the internal reference
  CHECK_EQ(ADC0->ULLMEM.MEMCTL[0], 0x300 + GROUNDED_CHANNEL);
  CHECK(VREF->CTL1 & hw::vref::CTL1_READY);
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
}

// The sampling interrupt strikes at every cycle of a re-initialisation from
// VDDA to the internal reference. Whatever it gets is a whole sample of the
// old or the new set-up, never a read of a converter in reset, unpowered, or
// referred to a VREF that is not ready yet.
BOARD_TEST(sample_during_reinitialisation_is_old_or_new) {
  boot();
  uint32_t strange = 0, previousSamples = 0;
  for (uint32_t lead = 1; lead < REINIT_SPAN_CYCLES; lead++) {
    ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
    const uint32_t before = ADC0_In();
    hw::enableInterrupts();
    sampleAfter(lead);
    ADC0_Init(INFRARED_CHANNEL, INTERNAL_REFERENCE);
    waitForInterruptSample();
    hw::disableInterrupts();
    const uint32_t during = interruptSample;
    previousSamples += during == before;
    strange += during != before && during != INFRARED_AT_VREF;
    strange += ADC0_In() != INFRARED_AT_VREF;
  }
  CHECK_EQ(strange, 0u);
  CHECK(previousSamples > REINIT_SPAN_CYCLES / 2);  // most leads did land inside
}

// The interrupt's conversion may overtake a thread's at any point; both end
// with a sample of the channel, neither waits for ever.
BOARD_TEST(sample_interrupting_a_sample_completes_both) {
  boot();
  ADC0_Init(INFRARED_CHANNEL, VDDA_REFERENCE);
  uint32_t wrong = 0;
  for (uint32_t lead = 1; lead < 300; lead++) {
    hw::enableInterrupts();
    sampleAfter(lead);
    const uint32_t sample = ADC0_In();
    waitForInterruptSample();
    hw::disableInterrupts();
    wrong += sample != INFRARED_AT_VDDA;
    wrong += interruptSample != INFRARED_AT_VDDA;
  }
  CHECK_EQ(wrong, 0u);
}
