/*
 * Answers the program's semihosting calls. Once install has hooked the breakpoint handler, handle
 * takes the operation from R0 and its argument from R1, and dispatch's result goes back into R0.
 * For most operations the argument is the address of a small block of words in the program's
 * memory, which read_words fetches and write_words fills. Console output ends in output_, handles
 * live in files_, and both exit calls meet in finish. Times come from the machine's own clock, not
 * the host's.
 */
#include "program/Semihosting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Machine.h"

namespace vb {
namespace {

// The values a program puts in R0, fixed by Arm's semihosting interface.
enum Operation : uint32_t {
  kOpen = 0x01, kClose = 0x02, kWriteC = 0x03, kWrite0 = 0x04, kWrite = 0x05, kRead = 0x06,
  kReadC = 0x07, kIsError = 0x08, kIsTty = 0x09, kSeek = 0x0A, kFlen = 0x0C, kTmpNam = 0x0D,
  kRemove = 0x0E, kRename = 0x0F, kClock = 0x10, kTime = 0x11, kSystem = 0x12, kErrno = 0x13,
  kGetCmdline = 0x15, kHeapInfo = 0x16, kExit = 0x18, kExitExtended = 0x20, kElapsed = 0x30,
  kTickFreq = 0x31,
};

constexpr uint32_t kError = 0xFFFFFFFFu;  // -1 in R0
// A string with no terminator is cut here, and the part read so far is still printed.
constexpr size_t kMaxString = 64 * 1024;
constexpr size_t kMaxWords = 4;  // the longest parameter or result block
constexpr Picos kPicosPerCentisecond = 10'000'000'000ull;
constexpr Picos kPicosPerSecond = 1'000'000'000'000ull;
// An integer division, so ticks are exact only while kTicksPerSecond divides a second's
// picoseconds evenly.
constexpr Picos kPicosPerTick = kPicosPerSecond / Semihosting::kTicksPerSecond;

const char* reason_name(uint32_t reason) {
  static const char* const kNames[] = {
      "BreakPoint", "WatchPoint", "StepComplete", "RunTimeErrorUnknown", "InternalError",
      "UserInterruption", "ApplicationExit", "StackOverflow", "DivisionByZero", "OSSpecific"};
  // The table starts at 0x20020, so 0x20026 picks entry 6, "ApplicationExit". Its order and its
  // ten entries must match this range.
  if (reason >= 0x20020 && reason <= 0x20029) return kNames[reason - 0x20020];
  if (reason <= 0x20007 && reason >= 0x20000) return "hardware vector";
  return "unknown reason";
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

Semihosting::Semihosting(Machine& machine, OutputSink& output) : machine_(machine), output_(output) {}

void Semihosting::install() {
  machine_.set_bkpt_handler([this](uint8_t imm) { return handle(imm); });
}

bool Semihosting::handle(uint8_t imm) {
  // False tells the machine that this breakpoint is not a semihosting call; R0 is left alone.
  if (imm != kBkptImmediate) return false;
  machine_.set_reg(R0, dispatch(machine_.reg(R0), machine_.reg(1)));
  return true;
}

uint32_t Semihosting::dispatch(uint32_t operation, uint32_t argument) {
  const Picos now = machine_.now();
  switch (operation) {
    case kOpen: return open(argument);
    case kClose: return close(argument);
    case kWriteC: return write_char(argument);
    case kWrite0: return write_string(argument);
    case kWrite: return write(argument);
    case kRead: return read(argument);
    case kReadC: return kError;  // stdin is at end of file
    case kIsError: {
      uint32_t status = 0;
      // The status is judged as a signed number: -5 answers 1 and 3 answers 0.
      return read_words(argument, &status, 1) ? static_cast<int32_t>(status) < 0 : kError;
    }
    case kIsTty: return is_tty(argument);
    case kSeek: return seek(argument);
    case kFlen: return file_length(argument);
    // Whole centiseconds, rounded down: 1.239 s answers 123.
    case kClock: return static_cast<uint32_t>(now / kPicosPerCentisecond);
    // Counted from a fixed start, so the date a program sees depends only on board time.
    case kTime: return kEpochSeconds + static_cast<uint32_t>(now / kPicosPerSecond);
    case kErrno: return 0;
    case kGetCmdline: return command_line(argument);
    case kHeapInfo: return heap_info(argument);
    case kExit: return exit_with_reason(argument);
    case kExitExtended: return exit_extended(argument);
    case kElapsed: return elapsed(argument);
    case kTickFreq: return kTicksPerSecond;
    case kTmpNam: case kRemove: case kRename: case kSystem:  // never touch the host
    default: return kError;
  }
}

// --- Handles ---

uint32_t Semihosting::open(uint32_t block) {
  uint32_t words[3];  // name, mode, length
  if (!read_words(block, words, 3)) return kError;
  // A longer name is cut to 256 bytes before the lookup, which also bounds what is read.
  const std::optional<std::string> name = read_bytes(words[0], std::min<uint32_t>(words[2], 256));
  if (!name) return kError;
  return static_cast<uint32_t>(files_.open(*name, words[1]));
}

uint32_t Semihosting::close(uint32_t block) {
  uint32_t handle = 0;
  // An unreadable block fails before any handle is touched.
  return read_words(block, &handle, 1) && files_.close(handle) ? 0 : kError;
}

// Returns the number of bytes not written: 0 when all went out, the full length when the handle is
// not an output console or the buffer cannot be read.
uint32_t Semihosting::write(uint32_t block) {
  uint32_t words[3];  // handle, buffer, length
  if (!read_words(block, words, 3)) return kError;
  const OpenHandle* file = files_.find(words[0]);
  if (!file || (file->kind != HandleKind::ConsoleOut && file->kind != HandleKind::ConsoleErr))
    return words[2];
  const std::optional<std::string> bytes = read_bytes(words[1], words[2]);
  if (!bytes) return words[2];
  output_.write(file->kind == HandleKind::ConsoleOut ? OutputStream::Stdout : OutputStream::Stderr,
                *bytes);
  return 0;
}

uint32_t Semihosting::read(uint32_t block) {
  uint32_t words[3];  // handle, buffer, length
  if (!read_words(block, words, 3)) return kError;
  OpenHandle* file = files_.find(words[0]);
  if (!file) return kError;
  // As with write, the result is the count left undone, so the full length means that nothing was
  // read.
  if (file->kind != HandleKind::Features) return words[2];  // console input: end of file
  const auto features = SemihostingFiles::features();
  // The position never passes the end, because seek refuses more and read adds at most what is
  // left; otherwise this subtraction would wrap. With 1 byte left and 8 asked for, count is 1 and
  // the answer is 7.
  const uint32_t left = static_cast<uint32_t>(features.size()) - file->position;
  const uint32_t count = std::min(left, words[2]);
  // The position moves only after the copy succeeds, so a refused buffer loses no data.
  if (count && !machine_.program_write(words[1], features.data() + file->position, count)) return kError;
  file->position += count;
  return words[2] - count;
}

uint32_t Semihosting::is_tty(uint32_t block) {
  uint32_t handle = 0;
  if (!read_words(block, &handle, 1)) return kError;
  const OpenHandle* file = files_.find(handle);
  if (!file) return kError;
  return file->kind == HandleKind::Features ? 0 : 1;
}

uint32_t Semihosting::seek(uint32_t block) {
  uint32_t words[2];  // handle, absolute position
  if (!read_words(block, words, 2)) return kError;
  OpenHandle* file = files_.find(words[0]);
  // A position equal to the size is accepted: it is the end of the file, where the next read finds
  // nothing.
  if (!file || file->kind != HandleKind::Features || words[1] > SemihostingFiles::features().size())
    return kError;
  file->position = words[1];
  return 0;
}

// The console reports length 0 rather than an error so that newlib sees a
// character device and line-buffers stdout.
uint32_t Semihosting::file_length(uint32_t block) {
  uint32_t handle = 0;
  if (!read_words(block, &handle, 1)) return kError;
  const OpenHandle* file = files_.find(handle);
  if (!file) return kError;
  return file->kind == HandleKind::Features ? SemihostingFiles::features().size() : 0;
}

// --- Console output ---

uint32_t Semihosting::write_char(uint32_t address) {
  const std::optional<std::string> byte = read_bytes(address, 1);
  if (byte) output_.write(OutputStream::Stdout, *byte);
  // handle stores every result in R0, so returning its present value leaves the register
  // unchanged. write_string does the same.
  return machine_.reg(R0);
}

uint32_t Semihosting::write_string(uint32_t address) {
  const std::optional<std::string> text = read_string(address, kMaxString);
  if (text) output_.write(OutputStream::Stdout, *text);
  return machine_.reg(R0);
}

// --- Program environment ---

uint32_t Semihosting::command_line(uint32_t block) {
  uint32_t words[2];  // buffer, buffer length
  if (!read_words(block, words, 2)) return kError;
  const size_t length = std::strlen(kCommandLine);
  // The buffer must also hold the terminator: a line of 5 characters needs 6 bytes.
  if (words[1] <= length) return kError;
  const uint32_t reply[2] = {words[0], static_cast<uint32_t>(length)};
  // The block is written before the buffer, so a failure here leaves the buffer untouched and only
  // the block ever needs restoring.
  if (!write_words(block, reply, 2)) return kError;
  if (machine_.program_write(words[0], kCommandLine, length + 1)) return 0;
  write_words(block, words, 2);  // the buffer refused: the block as it was
  return kError;
}

// Zeroes mean "keep the linker's default" to newlib's start-up code.
uint32_t Semihosting::heap_info(uint32_t pointer_address) {
  // One step more than the other calls: the argument points to a word that holds the block's
  // address.
  uint32_t block = 0;
  if (!read_words(pointer_address, &block, 1)) return kError;
  // Heap base and limit are given together or not at all; the two stack words stay zero.
  const uint32_t info[4] = {heap_base_.value_or(0), heap_base_ ? kHeapLimit : 0, 0, 0};
  return write_words(block, info, 4) ? 0 : kError;
}

uint32_t Semihosting::elapsed(uint32_t block) {
  const uint64_t ticks = machine_.now() / kPicosPerTick;
  // A 64-bit count, low word first.
  const uint32_t words[2] = {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
  return write_words(block, words, 2) ? 0 : kError;
}

// --- Exit ---

uint32_t Semihosting::exit_with_reason(uint32_t reason) {
  // Here the argument is the reason itself, not the address of a block. Any reason but a normal
  // exit ends with status 1.
  if (reason == kApplicationExit)
    finish(0, "program exited with status 0");
  else
    finish(1, std::string("program stopped with semihosting reason ") + hex(reason) + " (" +
                  reason_name(reason) + ")");
  return 0;
}

uint32_t Semihosting::exit_extended(uint32_t block) {
  uint32_t words[2];  // reason, status
  if (!read_words(block, words, 2)) return kError;
  // The status word counts only for a normal exit; for other reasons it is ignored.
  if (words[0] != kApplicationExit) return exit_with_reason(words[0]);
  const int status = static_cast<int32_t>(words[1]);
  finish(status, "program exited with status " + std::to_string(status));
  return 0;
}

void Semihosting::finish(int status, std::string message) {
  // Stored before the machine is told to exit, so the message is already there when the exit takes
  // effect.
  exit_message_ = std::move(message);
  machine_.exit(status);
}

// --- Target memory ---

// Memory is reached with the program's rights: a block or buffer outside SRAM
// (or flash, for reading) is refused whole, never written in part.
bool Semihosting::read_words(uint32_t address, uint32_t* words, size_t count) {
  uint8_t bytes[4 * kMaxWords];
  // The count is checked first because the local buffer holds only kMaxWords words.
  if (count > kMaxWords || !machine_.program_read(address, bytes, 4 * count)) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes + 4 * i;
    // Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678. The top byte is cast
    // before its shift, which could otherwise reach the sign bit of an int.
    words[i] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  return true;
}

bool Semihosting::write_words(uint32_t address, const uint32_t* words, size_t count) {
  uint8_t bytes[4 * kMaxWords];
  if (count > kMaxWords) return false;
  for (size_t i = 0; i < count; ++i)
    for (unsigned byte = 0; byte < 4; ++byte) bytes[4 * i + byte] = static_cast<uint8_t>(words[i] >> (8 * byte));
  return machine_.program_write(address, bytes, 4 * count);
}

std::optional<std::string> Semihosting::read_string(uint32_t address, size_t max_length) {
  std::string text;
  // Read byte by byte, so a string that ends just before unreadable memory is still accepted. One
  // unreadable byte before the terminator discards the whole string.
  for (char c = 0; text.size() < max_length; text.push_back(c)) {
    if (!machine_.program_read(address + static_cast<uint32_t>(text.size()), &c, 1)) return std::nullopt;
    if (c == '\0') return text;
  }
  return text;
}

std::optional<std::string> Semihosting::read_bytes(uint32_t address, uint32_t length) {
  // Checked before the allocation, since the length comes from the program and could ask for up to
  // 4 GiB.
  if (length > kFlashSize) return std::nullopt;  // larger than any memory on the board
  std::string bytes(length, '\0');
  // A length of zero gives an empty string without looking at the address, so an empty write
  // succeeds with any pointer.
  if (length && !machine_.program_read(address, bytes.data(), length)) return std::nullopt;
  return bytes;
}

}  // namespace vb
