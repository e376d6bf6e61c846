// Cycle costs the core adds beyond the per-instruction counts of the timing
// table (those live next to each instruction in Interpreter.cpp).
#pragma once

namespace vb::timing {

// IRQ assertion to the first handler instruction with zero wait states:
// eight stacked words, the vector fetch and the pipeline refill (DDI 0484C 3.6.1).
// An LDM, STM, PUSH or POP in flight is abandoned (AbandonedTransfers.cpp), so
// this holds from any cycle of one; other instructions complete first.
constexpr unsigned kExceptionEntry = 15;

// The stacking, the first eight cycles of an entry: an exception of higher
// priority pended by then takes the vector instead (late arrival, with the
// same frame); one pended later meets the first handler at its first
// instruction and preempts it with an entry of its own.
constexpr unsigned kStacking = 8;

// Exception return, on top of the BX or POP that triggers it: eight loads to
// unstack the frame and a two-cycle refill. A BX LR return then totals 12
// cycles, inside the 11 to 13 that the M0+ pipeline implies (ARM publishes no figure).
constexpr unsigned kExceptionReturn = 10;

// Tail-chaining replaces the unstack and restack by a vector fetch and a
// refill: the entry cost without its stacking. It is taken for an exception
// already pending when the BX or POP that returns begins. One that arrives
// later, during the BX or POP or the unstacking, waits for the whole return
// and then takes a full entry: the Cortex-M0+ documents tail-chaining and late
// arrival during stacking only, and no pre-emption of the unstacking (the
// Cortex-M3's "pop pre-emption" is not among the M0+'s features).
constexpr unsigned kTailChain = kExceptionEntry - kStacking;

// Wait states added to peripheral accesses: none modelled. Flash reads are
// timed by the flash read path (FlashReadPath.h).
constexpr unsigned kPeripheralWait = 0;

}  // namespace vb::timing
