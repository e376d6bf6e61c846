// The virtual board's GDB server: gdb-multiarch connects with `target remote`,
// reads and writes registers and memory, sets breakpoints, continues, steps
// and interrupts the simulated core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Machine.h"

namespace vb {

namespace gdb {
class Listener;
}

class GdbStub {
 public:
  // host "" or "localhost" means the loopback address.
  GdbStub(Machine& m, std::string host, uint16_t port);
  ~GdbStub();

  // Binds host:port and says so on stderr. Port 0 picks a free port (see port()).
  bool listen(std::string* error);
  // Accepts one connection and serves it; the port closes once it is taken. Returns 0 after kill or a lost
  // connection. After detach the core runs free until it stops, and the result
  // is vboard's exit code for that stop (session/ExitCodes.h); last_stop()
  // tells the details.
  int serve();
  uint16_t port() const;
  const StopInfo& last_stop() const { return last_stop_; }

 private:
  int run_detached();

  Machine& machine_;
  std::string host_;
  uint16_t port_;
  std::unique_ptr<gdb::Listener> listener_;
  StopInfo last_stop_;
};

}  // namespace vb
