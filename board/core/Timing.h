// Cycle costs the core adds beyond the per-instruction counts of the timing
// table (those live next to each instruction in Interpreter.cpp).
#pragma once

namespace vb::timing {

// IRQ assertion to the first handler instruction with zero wait states:
// eight stacked words, the vector fetch and the pipeline refill (DDI 0484C 3.6.1).
constexpr unsigned kExceptionEntry = 15;

// Exception return, on top of the BX or POP that triggers it: eight loads to
// unstack the frame and a two-cycle refill. A BX LR return then totals 12
// cycles, inside the 11 to 13 that the M0+ pipeline implies (ARM publishes no figure).
constexpr unsigned kExceptionReturn = 10;

// Tail-chaining replaces the unstack and restack by a vector fetch and a
// refill: the entry cost without its eight stacking cycles.
constexpr unsigned kTailChain = kExceptionEntry - 8;

// Wait states added to peripheral accesses: none modelled. Flash reads are
// timed by the flash read path (FlashReadPath.h).
constexpr unsigned kPeripheralWait = 0;

}  // namespace vb::timing
