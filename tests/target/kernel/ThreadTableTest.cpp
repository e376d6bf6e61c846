// The thread table before launch: the reset, slot choice, identifiers, the
// ring order of creation, the initial stack image and the ten-thread limit.
#include "KernelTest.h"
#include "kernel/OS_Context.h"

namespace {

void taskA() {}
void taskB() {}

// Stack words are signed, so the unsigned fill patterns are cast before they are compared.
int32_t word(uint32_t value) { return static_cast<int32_t>(value); }

uint32_t slotsInUse() {
  uint32_t used = 0;
  for (const TCB_t& slot : tcbs) used += slot.Id != 0;
  return used;
}

}  // namespace

BOARD_TEST(reset_frees_every_slot_and_patterns_every_stack) {
  // Dirtied first, so the zeros checked below must come from the reset and not from memory that
  // was clear already.
  tcbs[4].Id = 7;  // left over from an earlier run
  stacks[3][5] = 0;
  NumThread = 3;
  ThreadId = 9;
  kt::freshKernel();
  CHECK_EQ(NumThread, 0u);
  CHECK_EQ(ThreadId, 0u);
  CHECK_EQ(slotsInUse(), 0u);
  // The fill is 0xFFFF0000 plus the word's index within its row, whichever row it is: index 5
  // gives 0xFFFF0005, index 127 gives 0xFFFF007F.
  CHECK_EQ(stacks[3][5], word(0xFFFF0005u));
  CHECK_EQ(stacks[9][127], word(0xFFFF007Fu));
  CHECK_EQ(stacks[0][0], word(0xFFFF0000u));
}

BOARD_TEST(first_thread_takes_slot_0_and_id_1_and_points_to_itself) {
  kt::freshKernel();
  CHECK_EQ(OS_AddThread(taskA, 128, 0), 1);
  CHECK_EQ(RunPt, &tcbs[0]);
  CHECK_EQ(tcbs[0].Id, 1u);
  CHECK_EQ(tcbs[0].Next, &tcbs[0]);
  CHECK_EQ(NumThread, 1u);
  CHECK_EQ(OS_Id(), 1u);
}

BOARD_TEST(threads_added_before_launch_ring_in_creation_order) {
  kt::freshKernel();
  for (int n = 0; n < 3; n++) CHECK_EQ(OS_AddThread(taskA, 128, 0), 1);
  uint32_t ids[MAXTHREADS];
  CHECK_EQ(kt::ringIds(ids), 3u);
  CHECK_EQ(ids[0], 1u);
  CHECK_EQ(ids[1], 2u);
  CHECK_EQ(ids[2], 3u);
  CHECK_EQ(RunPt, &tcbs[0]);
  CHECK_EQ(NumThread, 3u);
}

// R8-R11 fill, R4-R7 fill, then the hardware frame; words 0..111 untouched.
BOARD_TEST(new_thread_gets_the_sixteen_word_initial_context) {
  kt::freshKernel();
  OS_AddThread(taskA, 128, 0);
  OS_AddThread(taskB, 100, 7);  // slot 1: the stack size asked for changes nothing
  const int32_t* row = stacks[1];
  // LR holds OS_Kill, so a task that returns lands there and ends its thread. The one bit set in
  // xPSR is the Thumb bit, without which the first instruction would fault.
  const uint32_t expected[16] = {
      0x08080808u, 0x09090909u, 0x0A0A0A0Au, 0x0B0B0B0Bu,  // R8-R11
      0x04040404u, 0x05050505u, 0x06060606u, 0x07070707u,  // R4-R7
      0x00000000u, 0x01010101u, 0x02020202u, 0x03030303u,  // R0-R3
      0x12121212u, reinterpret_cast<uint32_t>(&OS_Kill),   // R12, LR
      reinterpret_cast<uint32_t>(&taskB), 0x01000000u,     // PC, xPSR
  };
  // Words 112 to 127 of the row: w = 0 is R8 at the lowest address, w = 15 is xPSR.
  for (uint32_t w = 0; w < 16; w++) CHECK_EQ(static_cast<uint32_t>(row[112 + w]), expected[w]);
  // Index 111 is 0x6F: the reset's fill is still there, so nothing was written just below the
  // context.
  CHECK_EQ(row[111], word(0xFFFF006Fu));
  CHECK_EQ(tcbs[1].stackPointer, &stacks[1][112]);
  CHECK_EQ(tcbs[1].Priority, 7);
  CHECK_EQ(tcbs[1].Sleep, 0u);
  CHECK(tcbs[1].BlockPt == nullptr);
  // With the context popped, the stack pointer stands at the row's end, which the ARM calling
  // convention wants on a multiple of 8.
  CHECK_EQ(reinterpret_cast<uintptr_t>(&stacks[1][STACKSIZE]) % 8, 0u);
}

BOARD_TEST(eleventh_thread_is_refused_and_changes_nothing) {
  kt::freshKernel();
  for (uint32_t n = 0; n < MAXTHREADS; n++) CHECK_EQ(OS_AddThread(taskA, 128, 0), 1);
  TCB_t* const lastNext = tcbs[9].Next;
  CHECK_EQ(OS_AddThread(taskB, 128, 0), 0);
  // A refused add uses up no identifier.
  CHECK_EQ(ThreadId, 10u);
  CHECK_EQ(NumThread, 10u);
  CHECK_EQ(tcbs[9].Next, lastNext);
  uint32_t ids[MAXTHREADS];
  CHECK_EQ(kt::ringIds(ids), 10u);
  for (uint32_t n = 0; n < MAXTHREADS; n++) CHECK_EQ(ids[n], n + 1);
}

BOARD_TEST(add_thread_keeps_the_callers_interrupt_mask) {
  kt::freshKernel();
  OS_AddThread(taskA, 128, 0);
  CHECK(!kt::interruptsEnabled());
  // The second add runs with interrupts on, so an add that left them in one fixed state would fail
  // one of the two checks.
  OSEnableInterrupts();  // SysTick is off and nothing is pending
  OS_AddThread(taskA, 128, 0);
  CHECK(kt::interruptsEnabled());
  OSDisableInterrupts();
}

BOARD_TEST(critical_sections_nest_and_restore_the_mask) {
  OSEnableInterrupts();
  // Each call returns the mask it found: 0 outside, 1 inside, where interrupts are already off.
  // Giving back 1 keeps them off and only the outer 0 turns them on, so the values go back in
  // reverse order.
  const int32_t outer = StartCritical();
  const int32_t inner = StartCritical();
  CHECK_EQ(outer, 0);
  CHECK_EQ(inner, 1);
  EndCritical(inner);
  CHECK(!kt::interruptsEnabled());
  EndCritical(outer);
  CHECK(kt::interruptsEnabled());
  OSDisableInterrupts();
}
