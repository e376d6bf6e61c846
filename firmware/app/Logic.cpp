#include "app/Logic.h"

#include "drivers/LaunchPad.h"
#include "mspm0g3507.h"

namespace {

// Data sheet PINCMn of PA8, PA9, PA16, PB4, PB1, PB20, in the order written.
constexpr unsigned PROFILING_PINCMS[] = {19, 20, 38, 17, 13, 48};

constexpr uint32_t PORTA_PROFILING = profiling::DAS_PA8 | profiling::S2PUSH_PA9 | profiling::PRODUCER_PA16;
constexpr uint32_t PORTB_PROFILING = profiling::DISPLAY_PB1 | profiling::CONSUMER_PB4 | profiling::VIRUS_PB20;
static_assert(PORTA_PROFILING == 0x00010300u && PORTB_PROFILING == 0x00100012u);

}  // namespace

void Logic_Init(void) {
  for (unsigned pincm : PROFILING_PINCMS) IOMUX->SECCFG.PINCM[hw::pincmIndex(pincm)] = hw::pincm::GPIO;
  GPIOA->DOE31_0 |= PORTA_PROFILING;
  GPIOB->DOE31_0 |= PORTB_PROFILING;
}
