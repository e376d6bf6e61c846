// Text for stop messages and fault causes.
#pragma once

#include <cstdint>
#include <string>

namespace vb {

std::string hex32(uint32_t value);  // "0x0000ABCD"

}  // namespace vb
