/*
 * Steps the board and adds each step's cycles to a table of contexts by functions. run() samples
 * the program counter and exception number on both sides of a step, turns them into a context
 * index and a function index, and hands both to charge(). Indices are given out on first sight and
 * stay valid because the tables only grow. charges() and thread_names() read the result out
 * afterwards.
 */
#include "CycleProfile.h"

#include "kernel/osasm_layout.h"

namespace appbench {

namespace {

constexpr uint32_t kFlashBytes = 0x20000;

}  // namespace

// Reads RunPt at once, so the board must already hold a loaded program with RunPt set. Board and
// map are kept by reference and must outlive the profile.
CycleProfile::CycleProfile(vb::Board& board, const MapFile& map)
    : board_(board), map_(map), run_pt_(board.symbol_address("RunPt")),
      function_by_halfword_(kFlashBytes / 2, 0) {
  functions_.push_back({"(outside the program)", "", false});
  function_index_[functions_.back().name] = 0;
  thread_ = thread_context();
}

bool CycleProfile::is_kernel_module(const std::string& module) {
  return module.starts_with("OS") || module == "osasm.S";
}

uint32_t CycleProfile::function_of(uint32_t pc) {
  if (pc >= kFlashBytes) return 0;
  // Caches the symbol lookup per halfword: pc 0x1234 uses slot 0x91A.
  uint32_t& slot = function_by_halfword_[pc / 2];
  if (slot != 0) return slot - 1;
  const std::string name = board_.function_at(pc).value_or("(no symbol)");
  auto [entry, added] = function_index_.try_emplace(name, uint32_t(functions_.size()));
  if (added) {
    const std::string module = map_.module_at(pc);
    functions_.push_back({name, module, is_kernel_module(module)});
  }
  slot = entry->second + 1;
  return entry->second;
}

uint32_t CycleProfile::handler_entry(uint32_t exception) {
  uint32_t vector = 0;
  board_.read_memory(exception * 4, &vector, sizeof vector);
  // Exception 15 has its vector at address 60; bit 0 is the Thumb flag, cleared to compare with a
  // PC.
  return vector & ~1u;
}

uint32_t CycleProfile::handler_context(uint32_t exception) {
  auto [entry, added] = handler_contexts_.try_emplace(exception, uint32_t(contexts_.size()));
  if (added) {
    const std::string name = board_.function_at(handler_entry(exception)).value_or("exception " + std::to_string(exception));
    contexts_.push_back({"handler " + name, true, {}});
  }
  return entry->second;
}

uint32_t CycleProfile::thread_context() {
  uint32_t tcb = 0, id = 0;
  board_.read_memory(run_pt_, &tcb, sizeof tcb);
  board_.read_memory(tcb + TCB_ID, &id, sizeof id);
  // A control block reused under another Id gets a context of its own.
  auto [entry, added] = thread_contexts_.try_emplace({tcb, id}, uint32_t(contexts_.size()));
  if (added) contexts_.push_back({"thread " + std::to_string(id), false, {}});
  return entry->second;
}

void CycleProfile::charge(uint32_t context, uint32_t function, uint64_t cycles) {
  Context& c = contexts_[context];
  // A thread keeps its numeric name until it first runs known code outside the kernel; handlers
  // are named from the start.
  if (!c.named && !functions_[function].kernel && function != 0) {
    c.name = "thread " + functions_[function].name;
    c.named = true;
  }
  if (c.cycles.size() <= function) c.cycles.resize(functions_.size(), 0);
  c.cycles[function] += cycles;
  total_ += cycles;
}

bool CycleProfile::run(uint64_t cycles, std::string* why) {
  vb::Machine& m = board_.machine();
  const uint64_t end = m.cycles() + cycles;
  while (m.cycles() < end) {
    const uint32_t pc = m.reg(vb::PC), exception = m.reg(vb::XPSR) & 0x3F;
    const uint64_t before = m.cycles();
    const vb::StopInfo stop = m.step();
    if (stop.reason != vb::Stop::Step) {
      *why = stop.message;
      return false;
    }
    const uint32_t pc_after = m.reg(vb::PC), exception_after = m.reg(vb::XPSR) & 0x3F;
    const uint64_t spent = m.cycles() - before;
    // Returning from a nested handler also changes the exception number, but lands mid-handler
    // instead of on the vector's address, so it is charged to the handler that returns.
    const bool entered = exception_after != 0 && exception_after != exception && handler_entry(exception_after) == pc_after;
    if (entered)
      charge(handler_context(exception_after), function_of(pc_after), spent);
    else
      charge(exception ? handler_context(exception) : thread_, function_of(pc), spent);
    // RunPt is read again only on return to Thread mode, when a handler may have switched threads.
    if (exception_after == 0 && exception != 0) thread_ = thread_context();
  }
  return true;
}

std::map<uint32_t, std::string> CycleProfile::thread_names() const {
  std::map<uint32_t, std::string> names;
  for (const auto& [key, context] : thread_contexts_) {
    std::string name = contexts_[context].name.substr(std::string("thread ").size());
    std::string& joined = names[key.first];
    if (joined.find(name) == std::string::npos) joined += (joined.empty() ? "" : "/") + name;
  }
  return names;
}

std::vector<Charge> CycleProfile::charges() const {
  std::vector<Charge> all;
  for (const Context& c : contexts_) {
    for (size_t f = 0; f < c.cycles.size(); f++) {
      if (c.cycles[f] != 0) all.push_back({c.name, functions_[f].name, functions_[f].module, c.cycles[f]});
    }
  }
  return all;
}

}  // namespace appbench
