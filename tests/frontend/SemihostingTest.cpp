// Semihosting as newlib and the on-board tests use it: parameter blocks in
// SRAM, results in R0, output to the sink, exits through the machine, every
// request that would reach the host refused, and memory reached with no more
// rights than the program's own.
#include "program/Semihosting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "core/Machine.h"

namespace vb::test {
namespace {

// All bits set, which a program reads as -1 in R0.
constexpr uint32_t kError = 0xFFFFFFFFu;
// The three areas are spaced apart so that a call's block, its text and its result can exist
// together. A text at kStrings has 512 bytes before it would run into kBuffer.
constexpr uint32_t kBlock = kSramBase + 0x100;    // parameter blocks
constexpr uint32_t kStrings = kSramBase + 0x200;  // names and texts
constexpr uint32_t kBuffer = kSramBase + 0x400;   // buffers the host fills
constexpr uint32_t kUnmapped = 0x10000000u;
constexpr uint32_t kFlashData = 0x1F000u;          // flash the program does not run
constexpr uint32_t kPeripheralBase = 0x40100000u;  // the fixture's counting peripheral
constexpr uint32_t kVtor = 0xE000ED08u;

// Operation numbers as the program puts them in R0; R1 carries the argument, often the address of
// a parameter block.
enum Op : uint32_t {
  kOpen = 0x01, kClose = 0x02, kWriteC = 0x03, kWrite0 = 0x04, kWrite = 0x05, kRead = 0x06,
  kIsTty = 0x09, kSeek = 0x0A, kFlen = 0x0C, kTmpNam = 0x0D, kRemove = 0x0E, kRename = 0x0F,
  kClock = 0x10, kTime = 0x11, kSystem = 0x12, kErrno = 0x13, kGetCmdline = 0x15, kHeapInfo = 0x16,
  kExit = 0x18, kExitExtended = 0x20, kElapsed = 0x30, kTickFreq = 0x31,
};

// A peripheral that counts what reaches it.
struct CountingPeripheral : Peripheral {
  // Returns "AAAA", so a string or buffer wrongly taken from here would also show in the output. A
  // peek counts as a read, which catches access through a debug path as well.
  uint32_t read(uint32_t, unsigned) override { ++reads; return 0x41414141u; }
  void write(uint32_t, uint32_t, unsigned) override { ++writes; }
  uint32_t peek(uint32_t, unsigned) override { ++reads; return 0x41414141u; }
  int reads = 0, writes = 0;
};

// Plays the program's side of semihosting. The helpers lay out texts and parameter blocks in
// simulated SRAM, set R0 and R1, and hand the breakpoint to the handler directly, so most tests
// execute no instruction. The helpers reuse the same fixed addresses, so each open, write or read
// overwrites the block and text of the one before.
class SemihostingTest : public ::testing::Test {
 protected:
  SemihostingTest() {
    semihosting.install();
    machine.map(kPeripheralBase, 0x1000, peripheral);
  }

  // R0 carries the operation in and the result out. 0xAB is the breakpoint number that marks a
  // semihosting request.
  uint32_t call(uint32_t op, uint32_t argument) {
    machine.set_reg(R0, op);
    machine.set_reg(1, argument);
    EXPECT_TRUE(semihosting.handle(0xAB));
    return machine.reg(R0);
  }

  // Stores the words one after another and returns their address, so the result can go straight
  // into call(). Arguments such as text() are evaluated first and therefore are in memory before
  // the block that points to them.
  uint32_t block(std::initializer_list<uint32_t> words, uint32_t at = kBlock) {
    uint32_t address = at;
    for (uint32_t word : words) {
      EXPECT_TRUE(machine.debug_write(address, &word, 4));
      address += 4;
    }
    return at;
  }

  // Writes the terminating zero too, so the same text serves calls that take a length and calls
  // that scan for the end.
  uint32_t text(const std::string& s, uint32_t at = kStrings) {
    EXPECT_TRUE(machine.debug_write(at, s.c_str(), s.size() + 1));
    return at;
  }

  uint32_t word(uint32_t address) {
    uint32_t value = 0;
    EXPECT_TRUE(machine.debug_read(address, &value, 4));
    return value;
  }

  uint32_t open(const std::string& name, uint32_t mode) {
    return call(kOpen, block({text(name), mode, static_cast<uint32_t>(name.size())}));
  }

  // The result is the number of bytes NOT written: 0 is full success, and bytes.size() means
  // nothing went out.
  uint32_t write(uint32_t handle, const std::string& bytes) {
    return call(kWrite, block({handle, text(bytes), static_cast<uint32_t>(bytes.size())}));
  }

  // The result is the number of bytes not read, so 0 means the buffer was filled and `length`
  // means end of file. The data lands in kBuffer.
  uint32_t read(uint32_t handle, uint32_t length) {
    return call(kRead, block({handle, kBuffer, length}));
  }

  // A program that makes one semihosting call with R1 = `argument`, then spins.
  void load_call_program(uint32_t op, uint32_t argument) {
    // The initial stack pointer is the top of SRAM; the reset vector 0x09 is address 0x08 with the
    // Thumb bit set.
    const uint32_t vectors[2] = {kSramBase + kSramSize, 0x09};
    // The load at 0x0A sees the program counter as 0x0E, rounded down to 0x0C; adding 4 gives
    // 0x10, where the argument is placed below.
    const uint16_t code[4] = {static_cast<uint16_t>(0x2000 | op),  // movs r0, #op
                              0x4901,                              // ldr r1, [pc, #4]
                              0xBEAB,                              // bkpt 0xab
                              0xE7FE};                             // b .
    ASSERT_TRUE(machine.load(0, vectors, sizeof vectors));
    ASSERT_TRUE(machine.load(0x08, code, sizeof code));
    ASSERT_TRUE(machine.load(0x10, &argument, 4));
    // Reset takes the stack pointer and entry address from the vectors, so it has to follow the
    // loads.
    machine.reset();
  }

  // Runs a program that only sleeps, up to `time`.
  void idle_until(Picos time) {
    const uint32_t vectors[2] = {kSramBase + kSramSize, 0x09};
    // The branch at 0x0A goes back 6 from 0x0E to the wfi at 0x08.
    const uint16_t idle[2] = {0xBF30, 0xE7FD};  // wfi; b wfi
    ASSERT_TRUE(machine.load(0, vectors, sizeof vectors));
    ASSERT_TRUE(machine.load(0x08, idle, sizeof idle));
    machine.reset();
    machine.run_until(time);
    // The clock has to stop exactly at `time`, since the clock tests compare exact values.
    ASSERT_EQ(machine.now(), time);
  }

  Machine machine;
  CountingPeripheral peripheral;
  OutputSink output;
  Semihosting semihosting{machine, output};
};

// A breakpoint with another number is left for someone else to treat, such as a debugger.
TEST_F(SemihostingTest, DeclinesOtherBreakpoints) {
  EXPECT_FALSE(semihosting.handle(0x00));
  EXPECT_FALSE(semihosting.handle(0xAA));
}

TEST_F(SemihostingTest, ConsoleStreamsFollowTheOpenMode) {
  struct Case {
    uint32_t mode;
    const char* stdout_text;
    const char* stderr_text;
    uint32_t not_written;
  };
  // Modes come in groups of four, 0-3 read, 4-7 write and 8-11 append, and the group picks the
  // stream for ":tt".
  const Case cases[] = {
      {0, "", "", 3},     // "r": standard input, not writable
      {1, "", "", 3},     // "rb"
      {4, "abc", "", 0},  // "w": standard output
      {7, "abc", "", 0},  // "w+b"
      {8, "", "abc", 0},  // "a": standard error
      {11, "", "abc", 0}, // "a+b"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The sink lives through all the cases, so each one compares just what was added after these
    // lengths. Mode 7, for instance, starts with the "abc" of mode 4 already in standard output.
    const size_t out_before = output.text(OutputStream::Stdout).size();
    const size_t err_before = output.text(OutputStream::Stderr).size();
    const uint32_t handle = open(":tt", c.mode);
    ASSERT_NE(handle, kError);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(write(handle, "abc"), c.not_written);
    EXPECT_EQ(output.text(OutputStream::Stdout).substr(out_before), c.stdout_text);
    EXPECT_EQ(output.text(OutputStream::Stderr).substr(err_before), c.stderr_text);
    EXPECT_EQ(call(kIsTty, block({handle})), 1u);
    EXPECT_EQ(call(kFlen, block({handle})), 0u);
  }
}

TEST_F(SemihostingTest, WritesCharactersAndStrings) {
  const uint32_t x = text("x");
  // SYS_WRITEC takes the address of the character in R1, not the character itself.
  call(kWriteC, x);
  call(kWrite0, text("hello\n", kStrings + 16));
  call(kWrite0, kUnmapped);  // ignored, no crash
  EXPECT_EQ(output.text(), "xhello\n");
  EXPECT_EQ(output.text(OutputStream::Stdout), "xhello\n");
}

TEST_F(SemihostingTest, StandardInputIsAtEndOfFile) {
  const uint32_t in = open(":tt", 0);
  // Ten of ten bytes left unread is how end of file is reported; it is not an error.
  EXPECT_EQ(read(in, 10), 10u);
}

// The sequence newlib's start-up uses to learn the extensions.
TEST_F(SemihostingTest, ServesTheFeaturesFile) {
  EXPECT_EQ(open(":semihosting-features", 2), kError) << "only read modes";
  const uint32_t features = open(":semihosting-features", 0);
  ASSERT_NE(features, kError);
  EXPECT_EQ(call(kFlen, block({features})), 5u);
  EXPECT_EQ(call(kIsTty, block({features})), 0u);
  EXPECT_EQ(read(features, 4), 0u);
  // The bytes 'S' 'H' 'F' 'B' read as a little-endian word, with 'S' (0x53) lowest.
  EXPECT_EQ(word(kBuffer), 0x42464853u);  // "SHFB"
  EXPECT_EQ(call(kSeek, block({features, 4})), 0u);
  // Fills the word with ones first, so that a read storing more than one byte would disturb the
  // upper FFs.
  block({0xFFFFFFFF}, kBuffer);
  EXPECT_EQ(read(features, 1), 0u);
  EXPECT_EQ(word(kBuffer), 0xFFFFFF03u) << "exit-extended and stdout/stderr bits, one byte only";
  EXPECT_EQ(read(features, 4), 4u) << "end of file";
  // The file is 5 bytes long, so offset 6 lies outside it.
  EXPECT_EQ(call(kSeek, block({features, 6})), kError) << "past the end";
  EXPECT_EQ(write(features, "x"), 1u) << "read-only";

  const uint32_t second = open(":semihosting-features", 1);
  EXPECT_NE(second, features);
  // The first handle stands at its end by now, yet the second still reads all five bytes.
  EXPECT_EQ(read(second, 5), 0u) << "each open has its own position";
  EXPECT_EQ(call(kClose, block({features})), 0u);
  EXPECT_EQ(call(kClose, block({features})), kError) << "already closed";
  EXPECT_EQ(call(kFlen, block({features})), kError);
}

TEST_F(SemihostingTest, RejectsBadHandlesAndBlocks) {
  // A write to an unknown handle reports its whole length as unwritten, while a read from one
  // gives kError.
  EXPECT_EQ(write(42, "abc"), 3u);
  EXPECT_EQ(read(42, 3), kError);
  EXPECT_EQ(call(kIsTty, block({42})), kError);
  EXPECT_EQ(call(kWrite, kUnmapped), kError);
  const uint32_t out = open(":tt", 4);
  // Here the block is readable and the data is not; in the SYS_WRITE call above the block itself
  // could not be read.
  EXPECT_EQ(call(kWrite, block({out, kUnmapped, 3})), 3u) << "unreadable buffer: nothing written";
  EXPECT_EQ(call(kOpen, block({kUnmapped, 0, 3})), kError);
  EXPECT_EQ(call(0x99, 0), kError) << "unknown operation";
  EXPECT_EQ(output.text(), "");
}

TEST_F(SemihostingTest, NeverTouchesHostFilesOrCommands) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "semihosting-host";
  std::filesystem::create_directories(dir);
  const std::string existing = (dir / "existing").string(), created = (dir / "created").string();
  std::ofstream(existing) << "keep";
  // Clears a leftover from an earlier run, which would make the last check fail without any call
  // having created the file.
  std::filesystem::remove(created);

  for (uint32_t mode : {0u, 4u, 8u}) EXPECT_EQ(open(existing, mode), kError);
  EXPECT_EQ(open(created, 4), kError);
  // If the command were run, it would create the very file the last check looks for.
  const std::string command = "touch " + created;
  EXPECT_EQ(call(kSystem, block({text(command), static_cast<uint32_t>(command.size())})), kError);
  EXPECT_EQ(call(kRemove, block({text(existing), static_cast<uint32_t>(existing.size())})), kError);
  // The new name goes 256 bytes further on so that it does not overwrite the old name, which the
  // same block refers to.
  EXPECT_EQ(call(kRename, block({text(existing), static_cast<uint32_t>(existing.size()), text(created, kStrings + 256),
                                 static_cast<uint32_t>(created.size())})),
            kError);
  EXPECT_EQ(call(kTmpNam, block({kBuffer, 1, 64})), kError);

  EXPECT_TRUE(std::filesystem::exists(existing));
  EXPECT_FALSE(std::filesystem::exists(created));
}

TEST_F(SemihostingTest, ReportsAFixedCommandLine) {
  EXPECT_EQ(call(kGetCmdline, block({kBuffer, 80})), 0u);
  char name[16] = {};
  ASSERT_TRUE(machine.debug_read(kBuffer, name, sizeof name));
  EXPECT_STREQ(name, Semihosting::kCommandLine);
  // The block's second word goes in as the buffer's size, 80, and comes back as the string's
  // length without the terminator.
  EXPECT_EQ(word(kBlock + 4), std::strlen(Semihosting::kCommandLine));
  const auto exact = static_cast<uint32_t>(std::strlen(Semihosting::kCommandLine));
  EXPECT_EQ(call(kGetCmdline, block({kBuffer, exact})), kError) << "no room for the terminator";
  EXPECT_EQ(call(kErrno, 0), 0u);
}

TEST_F(SemihostingTest, HeapInfoComesFromTheProgramsEnd) {
  block({kBuffer}, kBlock);  // R1 points at a pointer to the four-word block
  // Ones, so that the zeros checked next must have been written by the call.
  block({1, 1, 1, 1}, kBuffer);
  EXPECT_EQ(call(kHeapInfo, kBlock), 0u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(word(kBuffer + 4 * i), 0u) << "unknown end: keep defaults";

  semihosting.set_heap_base(0x20200800u);
  EXPECT_EQ(call(kHeapInfo, kBlock), 0u);
  EXPECT_EQ(word(kBuffer), 0x20200800u);
  EXPECT_EQ(word(kBuffer + 4), 0x20207E00u);
  EXPECT_EQ(word(kBuffer + 8), 0u);
  EXPECT_EQ(word(kBuffer + 12), 0u);
}

TEST_F(SemihostingTest, ClocksFollowSimulatedTime) {
  // 5006 ms is chosen so that rounding shows: 500.6 hundredths of a second become 500, and 5.006
  // seconds become 5. In ticks of 1 ns it is 5,006,000,000, more than 32 bits hold, so
  // SYS_ELAPSED's high word is used too.
  idle_until(5'006 * kPicosPerMs);

  EXPECT_EQ(call(kClock, 0), 500u);
  EXPECT_EQ(call(kTime, 0), Semihosting::kEpochSeconds + 5);
  EXPECT_EQ(call(kTickFreq, 0), 1'000'000'000u);
  EXPECT_EQ(call(kElapsed, kBuffer), 0u);
  // The low word comes first: 1 * 2^32 + 711,032,704 = 5,006,000,000.
  const uint64_t ticks = word(kBuffer) | uint64_t{word(kBuffer + 4)} << 32;
  EXPECT_EQ(ticks, 5'006'000'000ull);
}

// A freed place can be taken again, but under a new number. Otherwise a program still holding a
// closed handle would write to whatever was opened after it.
TEST_F(SemihostingTest, HandlesAreLimitedAndNotReused) {
  std::vector<uint32_t> held;
  for (size_t i = 0; i < SemihostingFiles::kMaxOpen; ++i) {
    held.push_back(open(":tt", 4));
    ASSERT_NE(held.back(), kError) << i;
  }
  EXPECT_EQ(open(":tt", 4), kError) << "every place taken";
  EXPECT_EQ(open(":semihosting-features", 0), kError);

  EXPECT_EQ(call(kClose, block({held.front()})), 0u);
  const uint32_t reopened = open(":tt", 4);
  ASSERT_NE(reopened, kError) << "a close frees a place";
  EXPECT_EQ(std::count(held.begin(), held.end(), reopened), 0) << "a number not given before";
  EXPECT_EQ(write(held.front(), "x"), 1u) << "the closed handle reaches nothing";
  EXPECT_EQ(output.text(), "");
  EXPECT_EQ(open(":tt", 4), kError);
}

// Each call that writes a result, aimed at memory a core store could not write
// whole: refused, and nothing there changes.
TEST_F(SemihostingTest, ResultsAreWrittenOnlyToSram) {
  idle_until(5 * kPicosPerMs);  // SYS_ELAPSED's ticks are not 0
  semihosting.set_heap_base(0x20200800u);
  const std::vector<uint8_t> pattern(16, 0xA5);
  ASSERT_TRUE(machine.load(kFlashData, pattern.data(), pattern.size()));
  // Just one word of SRAM remains from here, while SYS_READ stores 5 bytes, SYS_ELAPSED 8 and
  // SYS_HEAPINFO 16. A check of the start address alone would pass and then leave a partial
  // result.
  ASSERT_TRUE(machine.debug_write(kSramBase + kSramSize - 4, pattern.data(), 4));

  struct Call {
    const char* name;
    std::function<uint32_t(uint32_t)> to;
  };
  const Call calls[] = {
      {"SYS_READ", [&](uint32_t at) {
         // Opened anew each time, so the read starts at offset 0 and has five bytes to deliver;
         // closed again so that repeated cases do not use up the limited handles.
         const uint32_t features = open(":semihosting-features", 0);
         const uint32_t result = call(kRead, block({features, at, 5}));
         call(kClose, block({features}));
         return result;
       }},
      {"SYS_ELAPSED", [&](uint32_t at) { return call(kElapsed, at); }},
      {"SYS_HEAPINFO", [&](uint32_t at) { return call(kHeapInfo, block({at})); }},
      {"SYS_GET_CMDLINE", [&](uint32_t at) { return call(kGetCmdline, block({at, 80})); }},
  };
  // Each place fails for its own reason: not writable by a store, too short, wrapping past the
  // last address, or not memory at all.
  const struct {
    const char* name;
    uint32_t address;
  } places[] = {
      {"flash", kFlashData},
      {"the end of SRAM", kSramBase + kSramSize - 4},
      {"the top of the address space", 0xFFFFFFFCu},
      {"the system control space", kVtor},
      {"a peripheral", kPeripheralBase},
  };
  for (const auto& place : places) {
    for (const Call& c : calls) {
      SCOPED_TRACE(std::string(c.name) + " to " + place.name);
      uint32_t before = 0, after = 0;
      // Where the debug read does not work there is nothing to compare, and the refusal alone is
      // checked.
      const bool readable = machine.debug_read(place.address, &before, 4);
      EXPECT_EQ(c.to(place.address), kError);
      if (readable) {
        ASSERT_TRUE(machine.debug_read(place.address, &after, 4));
        EXPECT_EQ(after, before);
      }
      EXPECT_EQ(peripheral.writes, 0);
    }
  }
}

// The block can be read from flash but its length word cannot be updated there. The buffer is good
// SRAM, so both destinations have to be checked before the first byte is stored, or the buffer
// would already hold the text when the call fails.
TEST_F(SemihostingTest, ARefusedCallWritesNothing) {
  const uint32_t flash_block[2] = {kBuffer, 80};  // GET_CMDLINE's block, which it must update
  ASSERT_TRUE(machine.load(kFlashData, flash_block, sizeof flash_block));
  block({0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5}, kBuffer);
  EXPECT_EQ(call(kGetCmdline, kFlashData), kError);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(word(kBuffer + 4 * i), 0xA5A5A5A5u) << "buffer word " << i;
}

// Core loads read flash and SRAM; a peripheral is not read for the program.
TEST_F(SemihostingTest, ArgumentsAreReadFromMemoryOnly) {
  const char flash_text[] = "from flash\n";
  ASSERT_TRUE(machine.load(kFlashData, flash_text, sizeof flash_text));
  call(kWrite0, kFlashData);
  const uint32_t out = open(":tt", 4);
  EXPECT_EQ(call(kWrite, block({out, kPeripheralBase, 4})), 4u) << "nothing written";
  call(kWrite0, kPeripheralBase);
  call(kWriteC, kPeripheralBase);
  // Two of the four bytes exist, yet none is written: a range is taken whole or refused.
  EXPECT_EQ(call(kWrite, block({out, kSramBase + kSramSize - 2, 4})), 4u) << "past the end of SRAM";
  // The peripheral counts peeks as well, so zero rules out both ways of reading it.
  EXPECT_EQ(peripheral.reads, 0);
  EXPECT_EQ(output.text(), "from flash\n");
}

// One way to exit: the operation, what R1 leads to, the status the run must end with, and a piece
// of the message. `reason` is used only when `block` is empty.
struct ExitCase {
  const char* name;
  uint32_t op;
  std::vector<uint32_t> block;  // empty: R1 is the reason itself
  uint32_t reason;
  int status;
  const char* message;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class SemihostingExit : public SemihostingTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SemihostingExit, StopsTheRunWithAStatus) {
  const ExitCase& c = GetParam();
  // Stored word by word because block() takes an initializer list, not a vector. The words go in
  // before load_call_program resets the machine, so SRAM has to keep its contents over a reset.
  for (size_t i = 0; i < c.block.size(); ++i) block({c.block[i]}, kBlock + 4 * static_cast<uint32_t>(i));
  load_call_program(c.op, c.block.empty() ? c.reason : kBlock);
  // If the call did not stop the machine, the program would spin in its last branch until the
  // cycle limit, and the reason would not be Exit.
  const StopInfo stop = machine.run_cycles(1000);
  EXPECT_EQ(stop.reason, Stop::Exit);
  EXPECT_EQ(stop.exit_status, c.status);
  EXPECT_NE(semihosting.exit_message().find(c.message), std::string::npos) << semihosting.exit_message();
}

// The status counts only with reason 0x20026: 3 gives 3, and 0xFFFFFFFE is taken as signed, -2.
// Another reason gives 1, even when the status beside it is 0.
INSTANTIATE_TEST_SUITE_P(
    Reasons, SemihostingExit,
    ::testing::Values(ExitCase{"ApplicationExit", kExit, {}, 0x20026, 0, "status 0"},
                      ExitCase{"RunTimeError", kExit, {}, 0x20023, 1, "0x20023 (RunTimeErrorUnknown)"},
                      ExitCase{"ExtendedStatus", kExitExtended, {0x20026, 3}, 0, 3, "status 3"},
                      ExitCase{"ExtendedNegative", kExitExtended, {0x20026, 0xFFFFFFFE}, 0, -2, "status -2"},
                      ExitCase{"ExtendedOtherReason", kExitExtended, {0x20024, 0}, 0, 1, "InternalError"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vb::test
