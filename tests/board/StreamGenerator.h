// Random ARMv6-M instruction streams that raise no exception: data processing,
// shifts, multiply, extend, reverse, aligned loads and stores to a scratch area
// addressed through r7, balanced PUSH/POP, MRS/MSR of APSR, and forward
// branches (B<c>, B, BL, BX, BLX) over small blocks. Streams start word-aligned.
// r7 (the scratch base), SP and PC are never written by the generated code,
// except SP by balanced PUSH/POP. With system accesses, streams also read
// SysTick's current value, write its reload and current value, and pend
// PendSV through ICSR: accesses that only the bus makes, whose results
// depend on the exact cycle and which can bring an exception forward.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vbtest {

class StreamGenerator {
 public:
  static constexpr unsigned kScratchBytes = 256;

  explicit StreamGenerator(uint32_t seed, bool system_accesses = false)
      : rng_(seed), system_accesses_(system_accesses) {}

  // About `count` instructions; ends with the stack balanced.
  std::vector<uint16_t> generate(unsigned count);

 private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
  unsigned low_dest() { return pick(7); }   // r0-r6
  unsigned low_src() { return pick(8); }    // r0-r7
  unsigned any_dest();                      // r0-r6, r8-r12
  unsigned any_src();                       // r0-r12, SP, LR

  void simple();             // one halfword, no control flow, SP untouched
  void data_processing();
  void high_register();
  void load_store_immediate();
  void register_offset();    // MOVS then a register-offset access: two halfwords
  void stack_relative();
  void branch_over_block();
  void interworking_branch();
  void push_or_pop();
  void special();
  void system_access();      // builds an SCS address, then one access

  std::mt19937 rng_;
  bool system_accesses_;
  std::vector<uint16_t> code_;
  std::vector<unsigned> pushed_;  // register counts of the outstanding PUSHes
};

}  // namespace vbtest
