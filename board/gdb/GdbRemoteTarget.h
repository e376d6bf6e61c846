// The target side of one GDB connection: reads packets, answers them from the
// machine's state, and runs the machine on c/s until it stops or GDB
// interrupts it with Ctrl-C.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Machine.h"
#include "gdb/GdbInbox.h"
#include "gdb/GdbPacket.h"
#include "gdb/GdbTransport.h"

namespace vb::gdb {

// How the connection ended.
enum class DebugEnd { Killed, Detached, Disconnected };

class RemoteTarget {
 public:
  // Cycles run between two looks at the socket for Ctrl-C: a few ms of host time.
  static constexpr uint64_t kSliceCycles = 4'000'000;
  static constexpr size_t kPacketSize = 0x1000;

  RemoteTarget(Machine& machine, Connection& connection);
  DebugEnd run();
  const StopInfo& last_stop() const { return last_stop_; }

 private:
  // What a packet handler asks of the loop after its reply.
  using Outcome = std::optional<DebugEnd>;

  DebugEnd serve_packets();
  void send(std::string_view payload);

  Outcome handle(std::string_view packet);
  void handle_query(std::string_view packet);
  Outcome handle_v_packet(std::string_view packet);
  void handle_monitor(std::string_view hex_command);
  std::string read_registers();
  std::string write_registers(std::string_view hex);
  std::string read_register(std::string_view packet);
  std::string write_register(std::string_view packet);
  std::string read_memory(std::string_view packet);
  std::string write_memory(std::string_view packet, bool binary);
  std::string change_breakpoint(std::string_view packet, bool insert);
  std::string transfer_features(std::string_view request);

  void resume(bool single_step);
  StopInfo continue_until_stop();
  std::string stop_reply(const StopInfo& stop) const;
  std::string signal_stop(int signal, std::string_view reason) const;
  void clear_breakpoints();

  Machine& machine_;
  Connection& connection_;
  Inbox inbox_{connection_, kPacketSize};
  std::string last_frame_;
  bool acks_ = true;
  StopInfo last_stop_;
  // Breakpoint kinds per address: bit 0 set by Z0, bit 1 by Z1.
  std::map<uint32_t, unsigned> breakpoints_;
};

}  // namespace vb::gdb
