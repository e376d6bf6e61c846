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

  void schedule_at(Picos time, std::function<void()> fn) {
    cancel();
    id_ = machine_.schedule_at(time, [this, fn = std::move(fn)] {
      id_ = 0;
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
};

}  // namespace vb
