// The ELF loader on arbitrary files: it refuses them or yields an image that
// loads into a machine in full, and its symbol look-ups stay in bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "program/ElfImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = vb::ElfImage::parse(std::vector<uint8_t>(data, data + size), "fuzz.elf", &error);
  if (!image) {
    if (error.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  vb::Machine machine;
  if (!image->load_into(machine, &error)) __builtin_trap();  // parse promised the image fits
  for (const vb::ElfSegment& segment : image->segments()) {
    (void)image->function_at(segment.address);
    (void)image->function_at(segment.address + static_cast<uint32_t>(segment.bytes.size()));
  }
  (void)image->symbol("main");
  return 0;
}
