// One pending event of a model on the machine's clock: scheduling again
// replaces it, and destroying the owner cancels it.
#pragma once

#include <functional>

#include "core/Machine.h"

namespace vb {

class ScheduledEvent {
 public:
  explicit ScheduledEvent(Machine& machine) : machine_(machine) {}
  ~ScheduledEvent() { cancel(); }
  ScheduledEvent(const ScheduledEvent&) = delete;
  ScheduledEvent& operator=(const ScheduledEvent&) = delete;

  // The queue holds only a pointer to this, which needs no allocation; the
  // function is moved out before it runs, as it may schedule this again.
  void schedule_at(Picos time, std::function<void()> fn) {
    cancel();
    fn_ = std::move(fn);
    id_ = machine_.schedule_at(time, [this] {
      id_ = 0;
      std::function<void()> fn = std::move(fn_);
      fn();
    });
  }
  void cancel() {
    if (id_) machine_.cancel(id_);
    id_ = 0;
  }
  bool pending() const { return id_ != 0; }

 private:
  Machine& machine_;
  Machine::EventId id_ = 0;
  std::function<void()> fn_;
};

}  // namespace vb
