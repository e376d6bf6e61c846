// The supervisor-call gate: services 0 to 4 by number, an absent service 5
// (no LCD module in this program) and numbers above 5 leave every register
// as it was.
#include "KernelTest.h"
#include "mspm0g3507.h"

extern "C" {
void gateProbe5(uint32_t after[14]);
void gateProbe6(uint32_t after[14]);
void gateProbe255(uint32_t after[14]);
}

namespace {

template <unsigned Number>
uint32_t svc(uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
  register uint32_t r0 asm("r0") = a0;
  register uint32_t r1 asm("r1") = a1;
  register uint32_t r2 asm("r2") = a2;
  register uint32_t r3 asm("r3") = a3;
  asm volatile("svc %[n]" : "+r"(r0) : [n] "I"(Number), "r"(r1), "r"(r2), "r"(r3) : "memory");
  return r0;
}

void checkRegistersUnchanged(void (*probe)(uint32_t*)) {
  uint32_t after[14];
  probe(after);
  static const uint32_t expected[14] = {0xA8A8A8A8u, 0xA9A9A9A9u, 0xAAAAAAAAu, 0xABABABABu, 0xACACACACu,
                                        0xAEAEAEAEu, 0xA0A0A0A0u, 0xA1A1A1A1u, 0xA2A2A2A2u, 0xA3A3A3A3u,
                                        0xA4A4A4A4u, 0xA5A5A5A5u, 0xA6A6A6A6u, 0xA7A7A7A7u};
  for (uint32_t n = 0; n < 14; n++) CHECK_EQ(after[n], expected[n]);
}

void numbersWithoutAServiceChangeNoRegister() {
  checkRegistersUnchanged(gateProbe6);
  checkRegistersUnchanged(gateProbe255);
  checkRegistersUnchanged(gateProbe5);
}

}  // namespace

BOARD_TEST(numbers_without_a_service_leave_every_register_unchanged) {
  kt::runAsThread(numbersWithoutAServiceChangeNoRegister);
}

namespace {
void recordIdThroughGateThenLeave() {
  kt::trace.add(svc<0>());
  kt::leaveKernel();
}
void addThroughGate() {
  kt::trace.add(svc<4>(reinterpret_cast<uint32_t>(&recordIdThroughGateThenLeave), 128, 0));
  kt::trace.add(NumThread);
  kt::yieldForever();
}
}  // namespace

BOARD_TEST(service_4_adds_a_thread_and_service_0_returns_its_id) {
  kt::freshKernel();
  OS_AddThread(addThroughGate, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(1, 2, 2);
}

namespace {
void endThroughGate() {
  kt::trace.add(OS_Id());
  svc<1>();
  kt::trace.add(99);  // never reached
}
void outliveTheGateEnd() {
  OS_Suspend();
  kt::trace.add(OS_Id());
  kt::trace.add(NumThread);
  kt::leaveKernel();
}
}  // namespace

BOARD_TEST(service_1_ends_the_calling_thread_and_the_system_goes_on) {
  kt::freshKernel();
  OS_AddThread(outliveTheGateEnd, 128, 0);
  OS_AddThread(endThroughGate, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(2, 1, 1);
  CHECK_EQ(tcbs[1].Id, 0u);
}

namespace {
// 1 ms is less than one slice: service 2 then gives up the slice only.
void sleepThroughGate() {
  kt::trace.add(10);
  svc<2>(1);
  kt::trace.add(11);
  kt::leaveKernel();
}
void markTurn() {
  for (;;) {
    kt::trace.add(20);
    OS_Suspend();
  }
}
}  // namespace

BOARD_TEST(service_2_sleeps_the_caller) {
  kt::freshKernel();
  OS_AddThread(sleepThroughGate, 128, 0);
  OS_AddThread(markTurn, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(10, 20, 11);
}

namespace {
// TIMG12 counting down from 0xFFFFFFFF at the bus clock: OS_Time's source.
void startTimeBase() {
  TIMG12->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  TIMG12->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  TIMG12->CLKSEL = hw::CLKSEL_BUSCLK;
  TIMG12->COMMONREGS.CCLKCTL = hw::timg::CCLKCTL_CLKEN;
  TIMG12->COUNTERREGS.LOAD = 0xFFFFFFFFu;
  TIMG12->COUNTERREGS.CTRCTL = hw::timg::CTRCTL_REPEAT_DOWN | hw::timg::CTRCTL_EN;
}

// The gate's OS_Time lies between two direct calls made around it.
void timeThroughGate() {
  const uint32_t before = OS_Time();
  const uint32_t throughGate = svc<3>();
  const uint32_t after = OS_Time();
  CHECK(after != before);  // the time base runs
  CHECK(throughGate - before <= after - before);
  CHECK(after - before < 200u);  // the gate's own cycles
}
}  // namespace

BOARD_TEST(service_3_reads_the_time_base) {
  startTimeBase();
  kt::runAsThread(timeThroughGate);
}
