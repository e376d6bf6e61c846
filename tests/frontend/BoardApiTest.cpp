// The library API that tests drive the board with, on the probe programs.
#include "Board.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace vb::test {
namespace {

// Every test starts with a fresh Board, so no state passes between them. All but the load-error
// test load a probe program, run it for a span of time or cycles or until some text is printed,
// then check the stop reason, the output and variables read by symbol name. In the irq tests the
// counter kept by the handler tells whether a pended interrupt was taken, so it is read on both
// sides of the chosen point.
TEST(BoardApi, RunsAProgramToItsExit) {
  Board board;
  std::string error;
  ASSERT_TRUE(board.load_elf(probe("hello"), &error)) << error;
  // Before the reset code runs, .data holds nothing: its image is in flash.
  EXPECT_NE(board.read_symbol<uint32_t>("exit_block"), 0x20026u);

  const StopInfo stop = board.run_ms(1);
  EXPECT_EQ(stop.reason, Stop::Exit);
  EXPECT_EQ(stop.exit_status, 7);
  EXPECT_NE(stop.message.find("status 7"), std::string::npos) << stop.message;
  EXPECT_EQ(board.output(), "hello from the board\n");
  EXPECT_EQ(board.read_symbol<uint32_t>("exit_block"), 0x20026u);
  EXPECT_GT(board.instructions(), 0u);
  EXPECT_GE(board.cycles(), board.instructions());
}

TEST(BoardApi, ReadsAndWritesSymbols) {
  Board board;
  ASSERT_TRUE(board.load_elf(probe("irq")));
  board.run_cycles(2000);
  EXPECT_GT(board.read_symbol<uint32_t>("loop_count"), 10u);
  // The program only touches irq_count in its handler: a written value must survive.
  board.write_symbol<uint32_t>("irq_count", 41);
  // The target is an absolute instruction count, hence the sum. The 200 cycles leave room to
  // retire ten more instructions and run the handler, which takes 41 to 42.
  board.pend_irq_at_instruction(board.instructions() + 10, 0);
  board.run_cycles(200);
  EXPECT_EQ(board.read_symbol<uint32_t>("irq_count"), 42u);
  EXPECT_EQ(board.symbol_address("loop_count"), board.symbol("loop_count")->address);
  EXPECT_THROW(board.read_symbol<uint32_t>("no_such_symbol"), std::out_of_range);
  EXPECT_THROW(board.symbol_address("no_such_symbol"), std::out_of_range);
}

TEST(BoardApi, WaitsForOutputPrintedAfterTheCall) {
  Board board;
  ASSERT_TRUE(board.load_elf(probe("spin")));
  StopInfo stop = board.run_until_output("spinning", kPicosPerMs);
  EXPECT_EQ(stop.reason, Stop::Requested);
  EXPECT_EQ(board.output(), "spinning\n");
  const Picos before = board.now();
  // Text already in output() does not end a second wait, so the run spends its whole limit.
  stop = board.run_until_output("spinning", kPicosPerMs);  // printed once only
  EXPECT_EQ(stop.reason, Stop::Limit);
  EXPECT_EQ(board.now(), before + kPicosPerMs);
}

TEST(BoardApi, PendsAnInterruptAtAChosenInstruction) {
  Board board;
  ASSERT_TRUE(board.load_elf(probe("irq")));
  board.pend_irq_at_instruction(1000, 0);
  board.run_cycles(500);  // fewer than 1000 instructions retire in 500 cycles
  EXPECT_EQ(board.read_symbol<uint32_t>("irq_count"), 0u);
  board.run_cycles(5000);
  EXPECT_EQ(board.read_symbol<uint32_t>("irq_count"), 1u);
}

TEST(BoardApi, PendsAnExceptionAtAChosenCycle) {
  Board board;
  ASSERT_TRUE(board.load_elf(probe("irq")));
  // Exception 16 is IRQ 0 in Cortex-M numbering, so the same handler counts it. Cycle 3000 falls
  // between the two reads, near 2900 and 3400.
  board.pend_exception_at_cycle(3000, 16);
  board.run_cycles(2900);
  EXPECT_EQ(board.read_symbol<uint32_t>("irq_count"), 0u);
  board.run_cycles(500);
  EXPECT_EQ(board.read_symbol<uint32_t>("irq_count"), 1u);
}

TEST(BoardApi, ReportsLoadErrors) {
  Board board;
  std::string error;
  EXPECT_FALSE(board.load_elf("/bin/true", &error));
  EXPECT_NE(error.find("not a 32-bit"), std::string::npos) << error;
  EXPECT_FALSE(board.symbol("reset"));
}

}  // namespace
}  // namespace vb::test
