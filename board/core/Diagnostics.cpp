/*
 * Formats words as fixed-width hex and builds the register dump that a lockup appends to its
 * message.
 */
#include "core/Diagnostics.h"

#include <cstdio>

#include "core/Core.h"

namespace vb {

std::string hex32(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", value);
  return buf;
}

std::string Core::describe_registers() const {
  std::string out = "PC=" + hex32(pc) + " xPSR=" + hex32(xpsr()) +
                    (ipsr ? " Handler mode (exception " + std::to_string(ipsr) + ")" : " Thread mode") +
                    "\n";
  // Rows break after R3, R7 and R11; R12 leaves its row open, so the SP line starts with a
  // newline.
  for (unsigned i = 0; i < 13; ++i)
    out += "R" + std::to_string(i) + "=" + hex32(r[i]) + (i % 4 == 3 ? "\n" : " ");
  out += "\nSP=" + hex32(r[13]) + " LR=" + hex32(r[14]) + " MSP=" + hex32(msp()) + " PSP=" +
         hex32(psp()) + " PRIMASK=" + std::to_string(primask) + " CONTROL=" +
         std::to_string(control());
  return out;
}

}  // namespace vb
