// The stack use of every thread and handler of the application, measured by
// stepping the core one instruction (or exception entry) at a time.
//
// Every context runs on the main stack: a thread's row holds its own frames
// and, on top of them, those of every handler that lands on it. A thread's
// own use is the deepest its stack pointer goes in Thread mode, counted from
// the top of its row. A handler's use is the deepest the stack goes below
// the stack pointer it found on entry, its exception frame included, while it
// runs on that row (PendSV moves to another thread's row half way; what it
// pushes on the new row is the context that thread's resumption pops).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Board.h"

namespace stackbench {

struct HandlerUse {
  std::string name;
  uint32_t priority = 0;  // 0 (highest) to 3 as the program set it
  uint32_t bytes = 0;
};

class StackProfile {
 public:
  explicit StackProfile(vb::Board& board);

  // Steps for `cycles` more core cycles; false, with the board's message, if
  // the program stopped (fault, exit, unmapped access) instead.
  bool run(uint64_t cycles, std::string* why);

  // By slot: the thread names seen there ("/"-joined) and their deepest use.
  const std::map<uint32_t, std::string>& thread_names() const { return names_; }
  const std::map<uint32_t, uint32_t>& thread_bytes() const { return thread_bytes_; }
  // By slot: the function that ran when the thread's own use was deepest.
  std::string deepest_function(uint32_t slot) const;
  // By exception number, with the priority read from the NVIC and SCB now.
  std::map<uint32_t, HandlerUse> handlers();

 private:
  struct Active {
    uint32_t exception, sp_before;
  };

  int32_t slot_of(uint32_t sp) const;  // -1 outside the rows
  void name_thread(uint32_t slot, uint32_t pc);
  uint32_t priority_of(uint32_t exception);

  vb::Board& board_;
  uint32_t rows_;         // address of stacks[0][0]
  std::vector<Active> active_;
  std::map<uint32_t, std::string> names_;
  std::map<uint32_t, bool> named_;
  std::map<uint32_t, uint32_t> thread_bytes_;
  std::map<uint32_t, uint32_t> thread_deepest_pc_;
  std::map<uint32_t, uint32_t> handler_bytes_;
};

}  // namespace stackbench
