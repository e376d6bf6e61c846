// Continue and step, and the stop replies that tell GDB why the core halted.
#include <cstdio>

#include "gdb/GdbHex.h"
#include "gdb/GdbRemoteTarget.h"

namespace vb::gdb {
namespace {

constexpr int kSigInt = 2, kSigTrap = 5, kSigSegv = 11;
constexpr unsigned kHardwareBreak = 2u;

std::string hex_byte(unsigned value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return to_hex(&byte, 1);
}

}  // namespace

void RemoteTarget::resume(bool single_step) {
  if (last_stop_.reason == Stop::Exit) return send(stop_reply(last_stop_));
  last_stop_ = single_step ? machine_.step() : continue_until_stop();
  if (last_stop_.reason == Stop::Lockup || last_stop_.reason == Stop::Unmapped)
    std::fprintf(stderr, "vboard: %s\n", last_stop_.message.c_str());
  if (!inbox_.closed()) send(stop_reply(last_stop_));
}

// Runs in slices so that a Ctrl-C from GDB stops the core within a few ms.
StopInfo RemoteTarget::continue_until_stop() {
  // Leave a breakpoint at the current PC by one step, so that continuing from
  // it makes progress whatever GDB did about it.
  if (breakpoints_.count(machine_.reg(PC) & ~1u)) {
    StopInfo stepped = machine_.step();
    if (stepped.reason != Stop::Step) return stepped;
    const uint32_t pc = machine_.reg(PC) & ~1u;
    if (breakpoints_.count(pc)) return StopInfo{Stop::Breakpoint, 0, pc, {}};
  }
  for (;;) {
    StopInfo stop = machine_.run_cycles(kSliceCycles);
    if (stop.reason != Stop::Limit) return stop;
    if (inbox_.poll_while_running() != Inbox::Poll::Nothing) return StopInfo{Stop::Requested, 0, 0, {}};
  }
}

std::string RemoteTarget::stop_reply(const StopInfo& stop) const {
  switch (stop.reason) {
    case Stop::Exit:
      return "W" + hex_byte(static_cast<unsigned>(stop.exit_status));
    case Stop::Breakpoint: {
      auto found = breakpoints_.find(machine_.reg(PC) & ~1u);
      const bool hardware = found != breakpoints_.end() && found->second == kHardwareBreak;
      return signal_stop(kSigTrap, hardware ? "hwbreak:;" : "swbreak:;");
    }
    case Stop::Requested:
      return signal_stop(kSigInt, "");
    case Stop::Lockup:
    case Stop::Unmapped:
      return signal_stop(kSigSegv, "");
    case Stop::None:
    case Stop::Limit:
    case Stop::Step:
      break;
  }
  return signal_stop(kSigTrap, "");
}

// "T<sig><reason>" with sp, lr and pc sent along to save GDB three reads.
std::string RemoteTarget::signal_stop(int signal, std::string_view reason) const {
  std::string reply = "T" + hex_byte(static_cast<unsigned>(signal));
  reply += reason;
  for (unsigned n : {unsigned{SP}, unsigned{LR}, unsigned{PC}}) {
    const uint32_t value = n == PC ? machine_.reg(n) & ~1u : machine_.reg(n);
    reply += hex_byte(n) + ":" + le32_hex(value) + ";";
  }
  return reply + "thread:1;";
}

}  // namespace vb::gdb
