/*
 * Drives the application on the simulated board for the system tests: it loads the program, types
 * command lines at its console and looks at memory and the screen from outside. A test first runs
 * to the prompt, then sends commands, each of which runs the board until the prompt returns. The
 * memory and screen readers run nothing, so they show the state where the last run stopped.
 */
#include "AppBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "capture/ScreenText.h"

namespace system_test {
namespace {

// The LCD's start-up alone takes about 2.3 s before the threads run.
constexpr double kPromptWaitMs = 4'000;
// A limit and not a delay: the run stops as soon as the prompt appears.
constexpr double kCommandWaitMs = 1'000;

// The build's application, unless SYSTEM_TEST_ELF names another one.
std::string applicationElf() {
  // A variable that is set but empty counts as unset.
  const char* chosen = std::getenv("SYSTEM_TEST_ELF");
  return chosen != nullptr && *chosen != 0 ? chosen : APP_ELF;
}

}  // namespace

// A constructor cannot use the ASSERT macros, which return from the function, so a failed load is
// recorded and construction goes on.
AppBoard::AppBoard() {
  const std::string elf = applicationElf();
  std::string error;
  if (!board.load_elf(elf, &error)) ADD_FAILURE() << "cannot load " << elf << ": " << error;
}

// Requested is the stop for a prompt that was found. The ASSERT leaves only this function, so the
// calling test continues after a failure.
void AppBoard::runToPrompt() {
  const vb::StopInfo stop = board.run_until_console(kPrompt, ms(kPromptWaitMs));
  ASSERT_EQ(stop.reason, vb::Stop::Requested) << "no prompt: " << stop.message << "\n" << board.console_output();
}

// The console length taken before typing marks where the reply starts, which keeps earlier output
// out of the result. Without a prompt in time the result is empty, and the failure is recorded.
std::string AppBoard::command(const std::string& line) {
  const size_t start = board.console_output().size();
  board.type(line + "\r");
  const vb::StopInfo stop = board.run_until_console(kPrompt, ms(kCommandWaitMs));
  EXPECT_EQ(stop.reason, vb::Stop::Requested) << "no prompt after \"" << line << "\": " << stop.message;
  return stop.reason == vb::Stop::Requested ? board.console_output().substr(start) : std::string();
}

// The time is absolute on the board's clock: at 5000 ms, a call with 4000 returns at once.
// Reaching the limit is the success here; any other stop means that the run ended early.
void AppBoard::runUntilMs(double until) {
  if (nowMs() >= until) return;
  const vb::StopInfo stop = board.run_until(ms(until));
  ASSERT_EQ(stop.reason, vb::Stop::Limit) << stop.message;
}

uint32_t AppBoard::word(const std::string& symbol) { return board.read_symbol<uint32_t>(symbol); }

// A failed read is recorded and gives 0.
uint32_t AppBoard::wordAt(uint32_t address) {
  uint32_t value = 0;
  EXPECT_TRUE(board.read_memory(address, &value, sizeof value)) << std::hex << address;
  return value;
}

std::vector<uint32_t> AppBoard::words(const std::string& symbol, size_t count) {
  std::vector<uint32_t> values(count);
  EXPECT_TRUE(board.read_memory(board.symbol_address(symbol), values.data(), count * sizeof(uint32_t))) << symbol;
  return values;
}

// Fills the text up to a whole screen row, for comparison with screenRow. The text must not be
// longer than kColumns, as the subtraction is unsigned.
std::string padded(const std::string& text) { return text + std::string(vb::ScreenText::kColumns - text.size(), ' '); }

std::string AppBoard::screenRow(unsigned row) {
  const std::optional<vb::ScreenText> text = vb::ScreenText::from_board(board);
  EXPECT_TRUE(text.has_value()) << "the application has no font";
  return text ? text->row(panel(), row) : std::string();
}

uint32_t AppBoard::threadsInUse() {
  const std::vector<uint32_t> ids = threadIds();
  return uint32_t(std::count_if(ids.begin(), ids.end(), [](uint32_t id) { return id != 0; }));
}

std::vector<uint32_t> AppBoard::threadIds() {
  const std::vector<uint32_t> tcbs = words("tcbs", kMaxThreads * kTcbWords);
  std::vector<uint32_t> ids;
  // TCB_ID is a byte offset, hence the division by 4. Free slots keep their 0 in the list, so an
  // index is also a slot number.
  for (uint32_t slot = 0; slot < kMaxThreads; slot++) ids.push_back(tcbs[slot * kTcbWords + TCB_ID / 4]);
  return ids;
}

// Looks for slots whose stack has reached the lowest margin words of its row. The margin must stay
// within kStackWords, or the scan enters the next row.
std::vector<uint32_t> AppBoard::slotsNearStackEnd(uint32_t margin) {
  const std::vector<uint32_t> stacks = words("stacks", kMaxThreads * kStackWords);
  std::vector<uint32_t> slots;
  for (uint32_t slot = 0; slot < kMaxThreads; slot++) {
    for (uint32_t j = 0; j < margin; j++) {
      // An untouched word j still holds 0xFFFF0000 + j, for example 0xFFFF0003 for word 3; one
      // changed word is enough to list the slot, once.
      if (stacks[slot * kStackWords + j] != 0xFFFF0000u + j) {
        slots.push_back(slot);
        break;
      }
    }
  }
  return slots;
}

}  // namespace system_test
