// The background load: checksums the program flash for ever and counts the
// passes whose sum differs from the first one.
#include "app/TaskGlobals.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t FLASH_END = 0x20000;  // 128 KB of program flash from address 0

}  // namespace

// Thread: never blocks and never ends.
void VirusDetector(void) {
  ChecksumErrors = 0;
  Checks = 0;
  ChecksumOriginal = Check(0, FLASH_END);
  for (;;) {
    GPIOB->DOUTTGL31_0 = profiling::VIRUS_PB20;  // one level change per pass
    Checksum = Check(0, FLASH_END);
    Checks = Checks + 1;
    if (Checksum != ChecksumOriginal) ChecksumErrors = ChecksumErrors + 1;
  }
}
