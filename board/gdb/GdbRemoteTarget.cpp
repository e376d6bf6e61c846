// The packet loop and the dispatch of commands to their handlers.
#include "gdb/GdbRemoteTarget.h"

#include <cstdio>

#include "gdb/GdbHex.h"

namespace vb::gdb {
namespace {

// PacketSize is written in hex and has to agree with kPacketSize: 1000 means 0x1000, or 4096
// bytes, the limit inbox_ is built with.
constexpr std::string_view kSupported =
    "PacketSize=1000;qXfer:features:read+;vContSupported+;swbreak+;hwbreak+;QStartNoAckMode+";

}  // namespace

RemoteTarget::RemoteTarget(Machine& machine, Connection& connection)
    : machine_(machine), connection_(connection) {
  last_stop_.reason = Stop::Step;  // halted before the first instruction: plain SIGTRAP
}

DebugEnd RemoteTarget::run() {
  const DebugEnd end = serve_packets();
  // A breakpoint left in the machine would end GdbStub::run_detached with Stop::Breakpoint, which
  // its default case turns into kPassed.
  clear_breakpoints();  // the board runs on without a debugger, if at all
  return end;
}

DebugEnd RemoteTarget::serve_packets() {
  while (auto item = inbox_.next()) {
    switch (item->kind) {
      case Inbound::Kind::Packet:
        // The ack goes out before the command runs, since a continue may take arbitrarily long and
        // GDB would resend a packet it believes lost.
        if (acks_) connection_.write_all("+");
        if (auto end = handle(item->payload)) return *end;
        break;
      case Inbound::Kind::BadPacket:
        if (acks_) connection_.write_all("-");
        break;
      case Inbound::Kind::Nack:
        // Before the first reply last_frame_ is empty, and write_all then sends nothing.
        connection_.write_all(last_frame_);
        break;
      case Inbound::Kind::Ack:
      case Inbound::Kind::Interrupt:  // already stopped: nothing to interrupt
        break;
    }
  }
  return DebugEnd::Disconnected;
}

void RemoteTarget::send(std::string_view payload) {
  last_frame_ = frame(payload);
  connection_.write_all(last_frame_);
}

RemoteTarget::Outcome RemoteTarget::handle(std::string_view packet) {
  // "$#00" is a valid packet without a command letter; without this check substr(1) would throw.
  if (packet.empty()) {
    send("");
    return std::nullopt;
  }
  const std::string_view args = packet.substr(1);
  switch (packet[0]) {
    case '?': send(stop_reply(last_stop_)); break;
    case 'g': send(read_registers()); break;
    case 'G': send(write_registers(args)); break;
    case 'p': send(read_register(args)); break;
    case 'P': send(write_register(args)); break;
    case 'm': send(read_memory(args)); break;
    case 'M': send(write_memory(args, false)); break;
    case 'X': send(write_memory(args, true)); break;
    case 'Z': send(change_breakpoint(args, true)); break;
    case 'z': send(change_breakpoint(args, false)); break;
    // resume sends the stop reply itself once the core has halted, so no "OK" is sent here.
    case 'c': case 'C': resume(false); break;  // signals to deliver are ignored
    case 's': case 'S': resume(true); break;
    case 'H': case 'T': send("OK"); break;     // one thread, always alive
    case 'q': handle_query(packet); break;
    case 'v': return handle_v_packet(packet);
    case 'Q':
      // The "+" for this packet has already gone out in serve_packets, so clearing acks_ takes
      // effect from the next packet.
      if (packet == "QStartNoAckMode") {
        send("OK");  // still acknowledged by GDB; the next packets are not
        acks_ = false;
      } else {
        send("");
      }
      break;
    case 'k':
      send("OK");
      return DebugEnd::Killed;
    case 'D':
      send("OK");
      return DebugEnd::Detached;
    default: send(""); break;
  }
  return std::nullopt;
}

void RemoteTarget::handle_query(std::string_view packet) {
  // The prefixes cut off below are 20 and 6 characters long:
  // "qXfer:features:read:target.xml:0,100" leaves "target.xml:0,100", and "qRcmd,7265736574"
  // leaves the hex of "reset".
  if (packet.starts_with("qSupported")) send(kSupported);
  else if (packet.starts_with("qXfer:features:read:")) send(transfer_features(packet.substr(20)));
  else if (packet == "qAttached" || packet.starts_with("qAttached:")) send("1");
  else if (packet == "qfThreadInfo") send("m1");
  else if (packet == "qsThreadInfo") send("l");
  else if (packet == "qC") send("QC1");
  else if (packet.starts_with("qRcmd,")) handle_monitor(packet.substr(6));
  else send("");  // qOffsets, qSymbol, qTStatus and the rest: not supported
}

RemoteTarget::Outcome RemoteTarget::handle_v_packet(std::string_view packet) {
  if (packet.starts_with("vKill")) {
    send("OK");
    return DebugEnd::Killed;
  }
  // "vCont;" is six characters, so index 6 holds the first action's letter. A bare "vCont;" gives
  // 0, matches neither action and gets the empty reply.
  const char action = packet.size() > 6 ? packet[6] : 0;
  if (packet == "vCont?") send("vCont;c;C;s;S");
  // One thread: the first action applies to it ("vCont;s:1;c" steps).
  else if (packet.starts_with("vCont;") && (action == 'c' || action == 'C')) resume(false);
  else if (packet.starts_with("vCont;") && (action == 's' || action == 'S')) resume(true);
  else send("");  // vMustReplyEmpty and everything unknown
  return std::nullopt;
}

// "monitor reset" restarts the core; "monitor cycles" prints the counters.
void RemoteTarget::handle_monitor(std::string_view hex_command) {
  auto bytes = from_hex(hex_command);
  if (!bytes) return send("E01");
  const std::string command(bytes->begin(), bytes->end());
  std::string text;
  if (command == "reset") {
    machine_.reset();
    // Replaces a recorded Stop::Exit, which would make resume repeat the exit reply instead of
    // running the restarted core.
    last_stop_ = StopInfo{Stop::Step, 0, 0, {}};
    text = "core reset\n";
  } else if (command == "cycles") {
    char line[96];
    std::snprintf(line, sizeof line, "cycles %llu, instructions %llu\n",
                  static_cast<unsigned long long>(machine_.cycles()),
                  static_cast<unsigned long long>(machine_.instructions()));
    text = line;
  } else {
    text = "monitor commands: reset, cycles\n";
  }
  // An "O" packet carries console text in hex and does not end the command; the "OK" after it
  // does.
  send("O" + to_hex(text));
  send("OK");
}

}  // namespace vb::gdb
