// Callbacks registered under a key that add() hands out. A callback may
// remove itself, or add or remove others, while it runs: each is called
// through a copy, and the walk goes on from the next key.
#pragma once

#include <functional>
#include <map>

namespace vb {

template <typename... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  int add(Listener listener) {
    listeners_.emplace(next_key_, std::move(listener));
    return next_key_++;
  }
  void remove(int key) { listeners_.erase(key); }

  void notify(Args... args) const {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
      const int key = it->first;
      const Listener listener = it->second;
      listener(args...);
      it = listeners_.upper_bound(key);
    }
  }

 private:
  std::map<int, Listener> listeners_;
  int next_key_ = 0;
};

}  // namespace vb
