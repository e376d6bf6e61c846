#include "gdb/GdbStub.h"

#include <cstdio>

#include "gdb/GdbRemoteTarget.h"
#include "gdb/GdbTransport.h"
#include "session/ExitCodes.h"

namespace vb {

GdbStub::GdbStub(Machine& m, std::string host, uint16_t port)
    : machine_(m), host_(std::move(host)), port_(port) {}

GdbStub::~GdbStub() = default;

uint16_t GdbStub::port() const { return port_; }

bool GdbStub::listen(std::string* error) {
  auto listener = std::make_unique<gdb::Listener>();
  if (!listener->listen(host_, port_, error)) return false;
  listener_ = std::move(listener);
  port_ = listener_->port();
  const std::string shown = host_.empty() ? "localhost" : host_;
  std::fprintf(stderr, "vboard: waiting for GDB on %s:%u\n", shown.c_str(), listener_->port());
  return true;
}

int GdbStub::serve() {
  std::string error;
  const bool listening = listener_ != nullptr;
  const int fd = listening ? listener_->accept_one(&error) : -1;
  if (fd < 0) {
    std::fprintf(stderr, "vboard: gdb: %s\n", listening ? error.c_str() : "not listening");
    return 1;
  }
  // One debugger at a time: with the port closed, a second one is refused at
  // once instead of waiting, unanswered, for the first session to end.
  listener_.reset();
  gdb::Connection connection(fd);
  gdb::RemoteTarget target(machine_, connection);
  const gdb::DebugEnd end = target.run();
  connection.close();
  last_stop_ = target.last_stop();
  if (end == gdb::DebugEnd::Detached) return run_detached();
  if (end == gdb::DebugEnd::Disconnected)
    std::fprintf(stderr, "vboard: gdb: connection lost; stopping\n");
  return 0;
}

// After a detach the board runs on its own, as if no debugger had been there.
int GdbStub::run_detached() {
  do {
    last_stop_ = machine_.run_cycles(gdb::RemoteTarget::kSliceCycles);
  } while (last_stop_.reason == Stop::Limit);
  switch (last_stop_.reason) {
    case Stop::Exit:
      return exit_code::from_program_status(last_stop_.exit_status);
    case Stop::Lockup:
      std::fprintf(stderr, "vboard: %s\n", last_stop_.message.c_str());
      return exit_code::kFault;
    case Stop::Unmapped:
      std::fprintf(stderr, "vboard: %s\n", last_stop_.message.c_str());
      return exit_code::kUnmapped;
    case Stop::Requested:
      return exit_code::kInterrupted;
    default:
      return exit_code::kPassed;
  }
}

}  // namespace vb
