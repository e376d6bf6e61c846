// The shared ring buffer and the console FIFOs built on it, with the kernel's
// semaphores counted by the fakes.
#include <gtest/gtest.h>

#include "ConsoleFakes.h"
#include "drivers/RTOS_FIFO.h"
#include "drivers/RingBuffer.h"

namespace {

TEST(RingBuffer, KeepsOneSlotFreeAndRecoversAfterAGet) {
  RingBuffer<char, 16> ring{};
  for (char c = 0; c < 15; c++) EXPECT_TRUE(ring.put(static_cast<char>('a' + c)));
  EXPECT_TRUE(ring.isFull());
  EXPECT_EQ(ring.count(), 15u);
  EXPECT_FALSE(ring.put('!'));
  // A refused put must leave the index alone: moved on to 0 it would equal getI, and a full ring
  // would read as empty.
  EXPECT_EQ(ring.putI, 15u);
  char c = 0;
  ASSERT_TRUE(ring.get(c));
  EXPECT_EQ(c, 'a');
  EXPECT_TRUE(ring.put('!'));
  EXPECT_FALSE(ring.put('?'));
}

TEST(RingBuffer, KeepsOrderAndCountAcrossTheWrap) {
  RingBuffer<uint32_t, 64> ring{};
  // Starting both indexes at 60 makes six puts cross the end: slots 60 to 63, then 0 and 1. putI
  // ends at 2, below getI, and the count must still be 6.
  ring.putI = 60;
  ring.getI = 60;
  for (uint32_t n = 0; n < 6; n++) ASSERT_TRUE(ring.put(n));
  EXPECT_EQ(ring.putI, 2u);
  EXPECT_EQ(ring.count(), 6u);
  for (uint32_t n = 0; n < 6; n++) {
    uint32_t item = 99;
    ASSERT_TRUE(ring.get(item));
    EXPECT_EQ(item, n);
  }
  // The marker 99 shows that a failed get does not touch its output argument.
  uint32_t item = 99;
  EXPECT_FALSE(ring.get(item));
  EXPECT_EQ(item, 99u);
  EXPECT_EQ(ring.count(), 0u);
}

class ConsoleFifo : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::resetConsole();
    TxFifo_Init();
    RxFifo_Init();
  }
};

// The 64th put itself is not made: TxRoomLeft at 0 with no counted wait shows that it would be the
// first to block.
TEST_F(ConsoleFifo, TransmitHolds63AndThe64thPutWaits) {
  EXPECT_EQ(TxFifo_Size(), 0u);
  EXPECT_EQ(TxRoomLeft.Value, 63);
  for (int n = 0; n < 63; n++) ASSERT_EQ(TxFifo_Put(static_cast<char>('0' + n)), 1);
  EXPECT_EQ(TxFifo_Size(), 63u);
  EXPECT_EQ(TxRoomLeft.Value, 0);
  EXPECT_EQ(fake::waitsWithoutUnits, 0);
  EXPECT_EQ(TxFifo_Get(), '0');
  EXPECT_EQ(TxRoomLeft.Value, 1);
}

TEST_F(ConsoleFifo, TransmitIndexesReturnToZeroAfter64PutsAndGets) {
  // The values start at 1 because TxFifo_Get returns 0 for an empty FIFO, which a stored 0 would
  // hide.
  for (int n = 0; n < 64; n++) {
    ASSERT_EQ(TxFifo_Put(static_cast<char>(n + 1)), 1);
    ASSERT_EQ(TxFifo_Get(), static_cast<char>(n + 1));
  }
  EXPECT_EQ(TxFifo.putI, 0u);
  EXPECT_EQ(TxFifo.getI, 0u);
  EXPECT_EQ(TxFifo_Size(), 0u);
  EXPECT_EQ(TxRoomLeft.Value, 63);
}

TEST_F(ConsoleFifo, EmptyTransmitGetReturnsZeroAndSignalsNothing) {
  EXPECT_EQ(TxFifo_Get(), 0);
  // A signal from an empty get would raise the count to 64, and one put more than the ring holds
  // would then pass without waiting.
  EXPECT_EQ(TxRoomLeft.Value, 63);
  EXPECT_EQ(TxFifo.getI, 0u);
}

TEST_F(ConsoleFifo, ReceiveDropsThe16thByteUntilOneIsTaken) {
  for (int n = 0; n < 15; n++) ASSERT_EQ(RxFifo_Put(static_cast<char>('A' + n)), 1);
  EXPECT_EQ(RxFifoAvailable.Value, 15);
  EXPECT_EQ(RxFifo_Put('!'), 0);
  // A dropped byte must not be signalled, or a reader would be let through with nothing to take.
  EXPECT_EQ(RxFifoAvailable.Value, 15);
  EXPECT_EQ(RxFifo_Get(), 'A');
  EXPECT_EQ(RxFifo_Put('!'), 1);
  for (int n = 1; n < 15; n++) EXPECT_EQ(RxFifo_Get(), static_cast<char>('A' + n));
  EXPECT_EQ(RxFifo_Get(), '!');
  EXPECT_EQ(RxFifoAvailable.Value, 0);
  EXPECT_EQ(fake::waitsWithoutUnits, 0);
}

}  // namespace
