// The kernel view of the live page on the application: what it says of each
// thread agrees with the control blocks in memory, and a thread that waits for
// console input is shown blocked on the receive FIFO's semaphore.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Board.h"
#include "kernel/osasm_layout.h"
#include "pageserver/KernelView.h"

namespace {

constexpr vb::Picos kPromptWait = 3000 * vb::kPicosPerMs;

TEST(KernelView, AgreesWithTheControlBlocksAndNamesTheWait) {
  vb::Board board;
  std::string error;
  ASSERT_TRUE(board.load_elf(APP_ELF, &error)) << error;
  ASSERT_EQ(board.run_until_console(">", kPromptWait).reason, vb::Stop::Requested) << "no prompt";
  std::optional<vb::web::KernelView> view = vb::web::KernelView::of(board);
  ASSERT_TRUE(view.has_value());
  for (int i = 0; i < 2000; ++i) {  // 200 ms of samples, a switch or more apart
    board.run_until(board.now() + vb::kPicosPerMs / 10);
    view->sample();
  }
  const nlohmann::json kernel = view->read();

  const vb::ElfSymbol tcbs = *board.symbol("tcbs");
  const uint32_t tcb_bytes = tcbs.size / MAX_THREADS, running = board.read_symbol<uint32_t>("RunPt");
  std::set<uint32_t> ids;
  for (uint32_t slot = 0; slot < MAX_THREADS; ++slot) {
    uint32_t id = 0;
    board.read_memory(tcbs.address + slot * tcb_bytes + TCB_ID, &id, 4);
    if (id) ids.insert(id);
  }
  std::set<uint32_t> shown;
  double shares = kernel["handlers"];
  bool waits_for_input = false;
  for (const auto& thread : kernel["threads"]) {
    shown.insert(thread["id"].get<uint32_t>());
    const std::string state = thread["state"];
    const bool is_running = tcbs.address + thread["slot"].get<uint32_t>() * tcb_bytes == running;
    EXPECT_EQ(state == "running", is_running) << state;
    EXPECT_GE(thread["stack"].get<unsigned>(), 16u) << "a thread's context alone takes 16 words";
    EXPECT_LE(thread["stack"].get<unsigned>(), 120u) << "no thread comes within eight words of its end";
    waits_for_input = waits_for_input || state == "blocked on RxFifoAvailable";
    shares += thread["share"].get<double>();
  }
  EXPECT_EQ(shown, ids);
  EXPECT_TRUE(waits_for_input) << kernel.dump();
  EXPECT_NEAR(shares, 1.0, 1e-9) << "every sample went to a thread or a handler";
  EXPECT_EQ(kernel["histogram"].size(), 64u);
}

}  // namespace
