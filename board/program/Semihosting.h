// ARM semihosting over BKPT 0xAB: console output, the features file, simulated
// clocks, the heap layout and exit with a status. It serves the test programs
// and newlib's rdimon; it never touches host files or runs host commands, and
// reaches the board's memory only as the program's own loads and stores could.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "program/OutputSink.h"
#include "program/SemihostingFiles.h"

namespace vb {

class Machine;

class Semihosting {
 public:
  static constexpr uint8_t kBkptImmediate = 0xAB;
  static constexpr uint32_t kApplicationExit = 0x20026;
  // What SYS_GET_CMDLINE reports: a fixed name, so runs do not depend on paths.
  static constexpr const char* kCommandLine = "firmware";
  // SYS_TIME reports this epoch (2024-01-01 00:00:00 UTC) plus simulated seconds.
  static constexpr uint32_t kEpochSeconds = 1'704'067'200u;
  // SYS_ELAPSED counts nanoseconds of simulated time.
  static constexpr uint32_t kTicksPerSecond = 1'000'000'000u;
  // SYS_HEAPINFO's heap limit: the bottom of the 512-byte main stack at the top of SRAM.
  static constexpr uint32_t kHeapLimit = 0x20207E00u;

  Semihosting(Machine& machine, OutputSink& output);

  // Installs this object as the machine's BKPT handler.
  void install();
  // The BKPT handler: serves 0xAB, declines every other immediate.
  bool handle(uint8_t imm);

  // Start of the heap (the ELF's `end` symbol); without it HEAPINFO keeps defaults.
  void set_heap_base(std::optional<uint32_t> address) { heap_base_ = address; }
  // Why the program last exited, in words ("" until it exits).
  const std::string& exit_message() const { return exit_message_; }

 private:
  uint32_t dispatch(uint32_t operation, uint32_t argument);
  uint32_t open(uint32_t block);
  uint32_t close(uint32_t block);
  uint32_t write(uint32_t block);
  uint32_t read(uint32_t block);
  uint32_t is_tty(uint32_t block);
  uint32_t seek(uint32_t block);
  uint32_t file_length(uint32_t block);
  uint32_t write_char(uint32_t address);
  uint32_t write_string(uint32_t address);
  uint32_t command_line(uint32_t block);
  uint32_t heap_info(uint32_t block);
  uint32_t elapsed(uint32_t block);
  uint32_t exit_with_reason(uint32_t reason);
  uint32_t exit_extended(uint32_t block);
  void finish(int status, std::string message);

  bool read_words(uint32_t address, uint32_t* words, size_t count);
  bool write_words(uint32_t address, const uint32_t* words, size_t count);
  std::optional<std::string> read_string(uint32_t address, size_t max_length);
  std::optional<std::string> read_bytes(uint32_t address, uint32_t length);

  Machine& machine_;
  OutputSink& output_;
  SemihostingFiles files_;
  std::optional<uint32_t> heap_base_;
  std::string exit_message_;
};

}  // namespace vb
