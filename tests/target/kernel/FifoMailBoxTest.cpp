// The kernel FIFO (sizes, fullness, order across the wrap, a get that waits
// for an interrupt's put) and the mailbox hand-shake.
#include "KernelTest.h"

namespace {

// Puts until the FIFO refuses; returns how many words went in.
uint32_t fillUntilFull() {
  uint32_t stored = 0;
  while (OS_Fifo_Put(1000 + stored) == 1) stored++;
  return stored;
}

void sizeTable() {
  struct Case {
    uint32_t asked, size;
  };
  static const Case cases[] = {{4, 4}, {5, 5}, {64, 64}, {256, 256}, {3, 256}, {0, 256}, {1000, 256}};
  for (const Case& c : cases) {
    OS_Fifo_Init(c.asked);
    CHECK_EQ(FifoSize, c.size);
    CHECK_EQ(fillUntilFull(), c.size - 1);
    CHECK_EQ(FifoAvailable.Value, static_cast<int32_t>(c.size - 1));
  }
}

void fullFifoDropsTheWordAndRecoversAfterAGet() {
  OS_Fifo_Init(64);
  CHECK_EQ(fillUntilFull(), 63u);
  volatile uint32_t* const putBefore = PutPt;
  CHECK_EQ(OS_Fifo_Put(0xDEAD), 0);
  CHECK_EQ(PutPt, putBefore);
  CHECK_EQ(OS_Fifo_Get(), 1000u);
  CHECK_EQ(OS_Fifo_Put(0xBEEF), 1);
  CHECK_EQ(OS_Fifo_Put(0xBEEF), 0);
  for (uint32_t n = 1; n < 63; n++) CHECK_EQ(OS_Fifo_Get(), 1000u + n);
  CHECK_EQ(OS_Fifo_Get(), 0xBEEFu);
  CHECK_EQ(FifoAvailable.Value, 0);
}

// Five words through a five-slot FIFO, in bursts of 1 to 4: every position
// of the wrap is crossed.
void orderAcrossTheWrap() {
  OS_Fifo_Init(5);
  uint32_t next = 0, expected = 0;
  for (uint32_t round = 0; round < 12; round++) {
    const uint32_t burst = 1 + round % 4;
    for (uint32_t n = 0; n < burst; n++) CHECK_EQ(OS_Fifo_Put(next++), 1);
    for (uint32_t n = 0; n < burst; n++) CHECK_EQ(OS_Fifo_Get(), expected++);
  }
  CHECK(GetPt == PutPt);
}

}  // namespace

BOARD_TEST(fifo_sizes_outside_4_to_256_give_256) { kt::runAsThread(sizeTable); }
BOARD_TEST(full_fifo_drops_the_word_and_recovers_after_a_get) {
  kt::runAsThread(fullFifoDropsTheWordAndRecoversAfterAGet);
}
BOARD_TEST(fifo_keeps_order_across_the_wrap) { kt::runAsThread(orderAcrossTheWrap); }

// A get on an empty FIFO returns after the next put, made by an interrupt.
namespace {
void getFromEmpty() {
  kt::trace.add(10);
  kt::trace.add(OS_Fifo_Get());
  kt::leaveKernel();
}
void putFromInterruptLater() {
  kt::trace.add(20);
  OS_Suspend();  // the consumer tests the empty FIFO once more
  kt::trace.add(21);
  kt::raiseTestInterrupt();
  kt::yieldForever();
}
}  // namespace

// OS_Id in a handler names the thread it interrupted.
void kt::testInterrupt() {
  kt::trace.add(OS_Id());
  OS_Fifo_Put(77);
}

BOARD_TEST(get_on_an_empty_fifo_waits_for_the_next_put) {
  kt::freshKernel();
  kt::armTestInterrupt();
  OS_Fifo_Init(64);
  OS_AddThread(getFromEmpty, 128, 0);
  OS_AddThread(putFromInterruptLater, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(10, 20, 21, 2, 77);
}

namespace {
void sendTwo() {
  OS_MailBox_Send(100);
  kt::trace.add(1);
  OS_MailBox_Send(200);  // waits until 100 has been received
  kt::trace.add(2);
  kt::yieldForever();
}
void receiveTwo() {
  kt::trace.add(OS_MailBox_Recv());
  kt::trace.add(OS_MailBox_Recv());
  CHECK_EQ(MailBoxBoxFree.Value, 1);
  CHECK_EQ(MailBoxValidData.Value, 0);
  kt::leaveKernel();
}
}  // namespace

BOARD_TEST(mailbox_sender_waits_until_the_word_is_received) {
  kt::freshKernel();
  OS_MailBox_Init();
  CHECK_EQ(MailBoxBoxFree.Value, 1);
  CHECK_EQ(MailBoxValidData.Value, 0);
  OS_AddThread(sendTwo, 128, 0);
  OS_AddThread(receiveTwo, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(1, 100, 2, 200);
}
