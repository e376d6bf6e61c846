// One page's queue with a page that takes its bytes only when the test lets
// it: what is queued meanwhile stays bounded, what must not be lost is not,
// and a page that falls too far behind is told why and closed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pageserver/PageOutbox.h"

namespace {

using vb::web::PageOutbox;
using vb::web::PinEdge;
using vb::web::WebUpdate;
using namespace std::chrono_literals;

// A page whose writes wait while it is held; it keeps what it was sent.
class HeldPage {
 public:
  PageOutbox::Writer writer() {
    return [this](PageOutbox::Frame kind, const std::string& bytes) {
      std::unique_lock lock(mutex_);
      ++writes_started_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      frames_.push_back({kind, bytes});
      changed_.notify_all();
      return true;
    };
  }
  void hold() { set_held(true); }
  void release() { set_held(false); }
  void wait_for_writes(size_t count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return writes_started_ >= count; }));
  }
  void wait_for_frames(size_t count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return frames_.size() >= count; }));
  }
  std::vector<std::pair<PageOutbox::Frame, std::string>> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  void set_held(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  size_t writes_started_ = 0;
  std::vector<std::pair<PageOutbox::Frame, std::string>> frames_;
};

WebUpdate console_update(const std::string& text) { return WebUpdate{"{\"t\":1}", text, {}, std::nullopt}; }

// While the page is held in its first write, later updates merge: the last
// state wins, the console adds up, pins past the bound lose the oldest.
TEST(PageOutbox, MergesWhatWaitsWithinItsBounds) {
  HeldPage page;
  page.hold();
  PageOutbox outbox(page.writer());
  outbox.send_first("hello");
  page.wait_for_writes(1);
  std::vector<PinEdge> pins;
  for (uint64_t t = 0; t < PageOutbox::kMaxPinEdges; ++t) pins.push_back({t, 0, uint8_t(t & 1)});
  outbox.add(WebUpdate{"{\"t\":1}", "12 30", pins, std::nullopt});
  outbox.add(WebUpdate{"{\"t\":2}", " + =42", {{PageOutbox::kMaxPinEdges, 1, 1}}, std::nullopt});
  EXPECT_EQ(outbox.queued_pins(), PageOutbox::kMaxPinEdges);
  EXPECT_EQ(outbox.queued_console(), 11u);
  page.release();
  page.wait_for_frames(2);
  const auto frames = page.frames();
  EXPECT_EQ(frames[0].second, "hello");
  const std::string& update = frames[1].second;
  EXPECT_NE(update.find("\"state\":{\"t\":2}"), std::string::npos);
  EXPECT_NE(update.find("\"console\":\"12 30 + =42\""), std::string::npos);
  EXPECT_EQ(update.find("[0,0,0]"), std::string::npos) << "the oldest pin change dropped";
  EXPECT_NE(update.find("[1,0,1]"), std::string::npos) << "the next oldest kept";
  const std::string newest = std::to_string(PageOutbox::kMaxPinEdges);
  EXPECT_NE(update.find(newest + ",1,1]"), std::string::npos) << "the newest kept";
  EXPECT_FALSE(outbox.given_up());
}

// Console bytes are never dropped: past the bound the page is ended instead,
// told why in its last message, and closed; nothing more is queued for it.
TEST(PageOutbox, EndsAPageThatFallsTooFarBehindTheConsole) {
  HeldPage page;
  page.hold();
  PageOutbox outbox(page.writer());
  outbox.send_first("hello");
  page.wait_for_writes(1);
  const std::string half(PageOutbox::kMaxConsoleBytes / 2, 'c');
  outbox.add(console_update(half));
  outbox.add(console_update(half));
  EXPECT_FALSE(outbox.given_up()) << "exactly at the bound";
  outbox.add(console_update("!"));
  EXPECT_TRUE(outbox.given_up());
  EXPECT_EQ(outbox.queued_console(), 0u) << "what was queued is dropped";
  outbox.add(console_update("more"));
  page.release();
  page.wait_for_frames(3);
  ASSERT_TRUE([&] {
    for (int i = 0; i < 1000 && !outbox.finished(); ++i) std::this_thread::sleep_for(10ms);
    return outbox.finished();
  }());
  const auto frames = page.frames();
  ASSERT_EQ(frames.size(), 3u) << "hello, the reason, the close";
  EXPECT_EQ(frames[1].first, PageOutbox::Frame::Text);
  EXPECT_NE(frames[1].second.find("\"type\":\"ended\""), std::string::npos);
  EXPECT_NE(frames[1].second.find("fell behind"), std::string::npos);
  EXPECT_EQ(frames[2].first, PageOutbox::Frame::Close);
}

// A write that fails gives the page up: its queue is dropped and stays empty.
TEST(PageOutbox, GivesUpAPageWhoseWriteFails) {
  bool fail = true;
  PageOutbox outbox([&fail](PageOutbox::Frame, const std::string&) { return !fail; });
  outbox.send_first("hello");
  for (int i = 0; i < 1000 && !outbox.finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(outbox.finished());
  outbox.add(console_update("lost on a page that is gone"));
  EXPECT_EQ(outbox.queued_console(), 0u);
  EXPECT_TRUE(outbox.given_up());
}

}  // namespace
