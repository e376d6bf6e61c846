// The checksum thread notices a change of the program flash: a word changed
// while the application runs, as a debugger would write it, makes every pass
// differ from the first until the word is put back.
#include <gtest/gtest.h>

#include "AppBoard.h"

namespace system_test {
namespace {

constexpr uint32_t kErasedFlashWord = 0x1FFFC;  // the last word of flash, beyond the program
constexpr double kPassWaitMs = 100;             // a pass takes about 4 ms

// Runs until the checksum thread has finished `passes` more passes.
void runPasses(AppBoard& app, uint32_t passes) {
  const uint32_t until = app.word("Checks") + passes;
  const double limitMs = app.nowMs() + passes * kPassWaitMs;
  while (app.word("Checks") < until && app.nowMs() < limitMs) app.board.run_ms(1);
  ASSERT_GE(app.word("Checks"), until) << "the checksum thread stopped";
}

void writeFlashWord(AppBoard& app, uint32_t value) {
  ASSERT_TRUE(app.board.write_memory(kErasedFlashWord, &value, sizeof value));
}

TEST(Checksum, CountsEveryPassWhileAFlashWordIsChanged) {
  AppBoard app;
  app.runToPrompt();
  runPasses(app, 2);
  ASSERT_EQ(app.word("ChecksumErrors"), 0u);
  const uint32_t original = app.wordAt(kErasedFlashWord);

  writeFlashWord(app, original ^ 0x00010000u);
  runPasses(app, 2);  // the pass under way may have read the word before the change
  const uint32_t errorsAfterChange = app.word("ChecksumErrors");
  runPasses(app, 3);
  EXPECT_EQ(app.word("ChecksumErrors"), errorsAfterChange + 3) << "each whole pass saw the change";
  EXPECT_NE(app.word("Checksum"), app.word("ChecksumOriginal"));

  writeFlashWord(app, original);
  runPasses(app, 2);
  const uint32_t errorsAfterRestore = app.word("ChecksumErrors");
  runPasses(app, 3);
  EXPECT_EQ(app.word("ChecksumErrors"), errorsAfterRestore) << "the flash is as it was";
  EXPECT_EQ(app.word("Checksum"), app.word("ChecksumOriginal"));
}

}  // namespace
}  // namespace system_test
