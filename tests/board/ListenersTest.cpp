// The callback lists of the pads, the serial peers and the output sink: a
// callback may remove itself or another while the list is being notified.
#include <gtest/gtest.h>

#include <string>

#include "core/Listeners.h"

namespace vb {
namespace {

TEST(Listeners, CallbacksMayRemoveThemselvesAndOthersWhileNotified) {
  Listeners<int> list;
  std::string calls;
  int first = -1, second = -1;
  first = list.add([&](int n) {
    calls += "a" + std::to_string(n);
    list.remove(first);
  });
  second = list.add([&](int n) { calls += "b" + std::to_string(n); });
  list.add([&](int n) {
    calls += "c" + std::to_string(n);
    list.remove(second);
  });
  list.notify(1);
  list.notify(2);
  EXPECT_EQ(calls, "a1b1c1c2");
}

}  // namespace
}  // namespace vb
