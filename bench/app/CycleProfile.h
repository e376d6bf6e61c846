// Exact processor shares on the virtual board: steps the core one instruction
// (or exception entry) at a time and charges each step's cycles to the
// context that spent them, a thread or an exception handler, and to the
// function and object file whose code ran. An exception's entry is charged to
// the handler it enters, its return to the handler that returns.
//
// A thread is known by its control block and identifier, and is named after
// the first function outside the kernel that it runs: its task.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Board.h"
#include "MapFile.h"

namespace appbench {

struct Charge {
  std::string context;  // "thread Consumer", "handler SysTick_Handler"
  std::string function;
  std::string module;   // the object file of the function
  uint64_t cycles = 0;
};

class CycleProfile {
 public:
  CycleProfile(vb::Board& board, const MapFile& map);

  // Steps for `cycles` more core cycles; false, with the board's message,
  // if the program stopped (fault, exit, unmapped access) instead.
  bool run(uint64_t cycles, std::string* why);

  std::vector<Charge> charges() const;  // one per context and function that ran
  uint64_t total_cycles() const { return total_; }
  // The names of the threads that each control block held, joined by "/".
  std::map<uint32_t, std::string> thread_names() const;

  // Kernel code: the object files of the kernel.
  static bool is_kernel_module(const std::string& module);

 private:
  struct Function {
    std::string name, module;
    bool kernel;
  };
  struct Context {
    std::string name;
    bool named;
    std::vector<uint64_t> cycles;  // by function index
  };

  uint32_t function_of(uint32_t pc);
  uint32_t handler_entry(uint32_t exception);  // from the vector table
  uint32_t handler_context(uint32_t exception);
  uint32_t thread_context();
  void charge(uint32_t context, uint32_t function, uint64_t cycles);

  vb::Board& board_;
  const MapFile& map_;
  uint32_t run_pt_;
  std::vector<Function> functions_;
  std::vector<uint32_t> function_by_halfword_;  // flash halfword -> function index + 1; 0 unknown yet
  std::map<std::string, uint32_t> function_index_;
  std::vector<Context> contexts_;
  std::map<uint32_t, uint32_t> handler_contexts_;                 // exception -> context
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> thread_contexts_;  // (TCB, Id) -> context
  uint32_t thread_ = 0;  // context of the thread that Thread mode runs now
  uint64_t total_ = 0;
};

}  // namespace appbench
