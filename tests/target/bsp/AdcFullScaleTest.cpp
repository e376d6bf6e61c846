// ADC0 at the ends of its range: the board runs with the infrared target so
// near (see CMakeLists.txt) that the sensor's output saturates at VDDA, and
// every other channel is at ground.
#include "ADC.h"
#include "BoardTest.h"
#include "Clock.h"

BOARD_TEST(reference_voltage_reads_4095_and_ground_reads_0) {
  Clock_Init80MHz(0);
  ADC0_Init(3, 0);
  CHECK_EQ(ADC0_In(), 4095u);
  ADC0_Init(3, 0x200);  // 3.3 V against the 2.5 V internal reference: still full scale
  CHECK_EQ(ADC0_In(), 4095u);
  ADC0_Init(0, 0);
  CHECK_EQ(ADC0_In(), 0u);
  ADC0_Init(31, 0);
  CHECK_EQ(ADC0_In(), 0u);
}
