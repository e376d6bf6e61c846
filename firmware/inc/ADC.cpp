// ADC0 set-up and sampling.
//
// Re-initialisation against sampling: ADC0_In runs in the highest-priority
// periodic interrupt, which can strike anywhere inside ADC0_Init's reset and
// configuration (and its wait for VREF). A sample started there would read an
// unpowered, half-configured or unreferenced converter. So ADC0_Init raises
// `reconfiguring` before its first register write and drops it after its last,
// and ADC0_In, seeing it raised, returns the most recent completed sample
// without touching the converter. Interrupts are never disabled for this, so
// re-initialising costs the sampling task no latency: the sample it takes
// meanwhile is the previous one.
#include "ADC.h"

#include "Clock.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t POWER_UP_CYCLES = 24;
constexpr uint32_t HIGHEST_CHANNEL = 31;
constexpr uint32_t SAMPLE_CLOCK_ULPCLK = hw::gprcm::CLKCFG_KEY;  // SAMPCLK = 0
constexpr uint32_t FRANGE_40_TO_48_MHZ = 0x7;
constexpr uint32_t SCLKDIV_8_STAY_POWERED = 0x03010000u;  // ENC = 0
constexpr uint32_t SOFTWARE_SINGLE_CONVERSION = 0;        // CTL1
constexpr uint32_t TWELVE_BITS_UNSIGNED_MEMORY_0 = 0;     // CTL2
constexpr uint32_t SHORTEST_SAMPLE_TIME = 0;
constexpr uint32_t VREF_ON_2V5 = 0x1;
constexpr uint32_t NO_SAMPLE_AND_HOLD = 0;

// Written only by ADC0_Init, read by ADC0_In in whatever context samples.
volatile bool reconfiguring = false;
// The result of the latest completed ADC0_In.
volatile uint32_t lastSample = 0;

// VRSEL 3 behaves as the internal reference: it needs VREF as 2 does.
bool usesInternalReference(uint32_t reference) {
  return reference == hw::adc::VRSEL_INTERNAL || reference == hw::adc::VRSEL_INTERNAL_TOO;
}

// The four values of MEMCTL's VRSEL field (bits 9:8); anything else would
// spill into STIME and the bits above, or into CHANSEL.
bool isReference(uint32_t reference) {
  return reference == hw::adc::VRSEL_VDDA || reference == hw::adc::VRSEL_EXTERNAL ||
         reference == hw::adc::VRSEL_INTERNAL || reference == hw::adc::VRSEL_INTERNAL_TOO;
}

void resetAndPowerUp(bool withVref) {
  ADC0->ULLMEM.GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  if (withVref) VREF->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  ADC0->ULLMEM.GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  if (withVref) VREF->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Clock_Delay(POWER_UP_CYCLES);  // one wait covers both blocks
}

void configureConverter(uint32_t channel, uint32_t reference) {
  auto& adc = ADC0->ULLMEM;
  adc.GPRCM.CLKCFG = SAMPLE_CLOCK_ULPCLK;
  adc.CLKFREQ = FRANGE_40_TO_48_MHZ;
  adc.CTL0 = SCLKDIV_8_STAY_POWERED;
  adc.CTL1 = SOFTWARE_SINGLE_CONVERSION;
  adc.CTL2 = TWELVE_BITS_UNSIGNED_MEMORY_0;
  adc.MEMCTL[0] = channel + reference;
  adc.SCOMP0 = SHORTEST_SAMPLE_TIME;
}

// Returns once VREF reports a stable reference.
void startVref() {
  VREF->CLKSEL = hw::CLKSEL_BUSCLK;
  VREF->CLKDIV = 0;
  VREF->CTL0 = VREF_ON_2V5;
  VREF->CTL2 = NO_SAMPLE_AND_HOLD;
  while ((VREF->CTL1 & hw::vref::CTL1_READY) == 0) {
  }
}

}  // namespace

void ADC0_Init(uint32_t channel, uint32_t reference) {
  // Refused, ADC0 left as it was: a channel above 31 would spill into VRSEL,
  // a reference other than the four into the fields beside it.
  if (channel > HIGHEST_CHANNEL || !isReference(reference)) return;
  const bool withVref = usesInternalReference(reference);
  reconfiguring = true;
  resetAndPowerUp(withVref);
  configureConverter(channel, reference);
  if (withVref) startVref();
  reconfiguring = false;
}

// The short status read before the first poll gives the converter time to
// raise BUSY. If a higher-priority ADC0_In interrupts this one, the wait here
// ends on that conversion and returns its result (same channel).
uint32_t ADC0_In(void) {
  if (reconfiguring) return lastSample;
  auto& adc = ADC0->ULLMEM;
  adc.CTL0 |= hw::adc::CTL0_ENC;
  adc.CTL1 |= hw::adc::CTL1_SC;
  volatile uint32_t delay = adc.STATUS;
  (void)delay;
  while (adc.STATUS & hw::adc::STATUS_BUSY) {
  }
  const uint32_t sample = adc.MEMRES[0];
  lastSample = sample;
  return sample;
}
