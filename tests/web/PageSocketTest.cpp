// The page's socket as a hostile client speaks it, through RawPage: what a
// command frame may be, how many pages and idle connections the server
// keeps, and pages that come and go while updates are published.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "RawPage.h"
#include "pageserver/WebServer.h"

namespace {

using vb::web::WebServer;
using vb::web::WebUpdate;
using vb::web::testing::Frame;
using vb::web::testing::RawPage;
using namespace std::chrono_literals;

// Polls `done` for up to `limit`; true if it came true.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class PageSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.start("127.0.0.1", 0, std::filesystem::temp_directory_path().string(), &error)) << error;
    server_.set_greeting("{\"type\":\"hello\"}");
  }
  WebServer server_;
};

TEST_F(PageSocket, TakesOneTextFrameUpToItsBoundAndRefusesTheRestFromTheHeader) {
  constexpr uint8_t kText = 0x81, kBinary = 0x82, kTextFragment = 0x01;
  const std::string command = "{\"cmd\":\"speed\",\"mode\":\"fast\"}";
  const struct {
    const char* name;
    uint8_t first_byte;
    std::string payload;  // what is sent after the header
    bool masked;
    std::optional<uint64_t> announced;
    uint16_t close_status;  // 0: taken as a command
  } cases[] = {
      {"a command", kText, command, true, std::nullopt, 0},
      {"a command of the largest size", kText, std::string(WebServer::kMaxMessage, ' '), true, std::nullopt, 0},
      {"one byte more, payload never sent", kText, "", true, WebServer::kMaxMessage + 1, 1009},
      {"256 MiB announced", kText, "", true, 256ull << 20, 1009},
      {"2^63 announced", kText, "", true, 1ull << 63, 1009},
      {"a binary frame", kBinary, "ab", true, std::nullopt, 1003},
      {"the first of a fragmented message", kTextFragment, "ab", true, std::nullopt, 1009},
      {"an unmasked frame", kText, command, false, std::nullopt, 1002},
      {"extension bits", 0xC1, command, true, std::nullopt, 1002},
      {"an unknown control frame", 0x8B, "", true, std::nullopt, 1002},
  };
  for (const auto& c : cases) {
    server_.take_commands();
    RawPage page(server_.port());
    ASSERT_TRUE(page.upgrade()) << c.name;
    page.send_frame(c.first_byte, c.payload, c.masked, c.announced);
    if (c.close_status == 0) {
      EXPECT_TRUE(eventually([&] { return server_.has_commands(); })) << c.name;
      const std::vector<std::string> taken = server_.take_commands();
      ASSERT_EQ(taken.size(), 1u) << c.name;
      EXPECT_EQ(taken[0], c.payload) << c.name;
      continue;
    }
    const std::optional<Frame> close = page.read_close();
    ASSERT_TRUE(close) << c.name << ": no close from the server";
    EXPECT_EQ(close->close_status(), c.close_status) << c.name;
    EXPECT_TRUE(page.ended_by_server()) << c.name;
    EXPECT_FALSE(server_.has_commands()) << c.name;
  }
  EXPECT_TRUE(eventually([&] { return server_.pages() == 0; }));
}

// Past its pages, an upgrade is answered with why; a page that closes makes room.
TEST_F(PageSocket, RefusesAPagePastItsBoundWithAnAnswer) {
  std::vector<std::unique_ptr<RawPage>> pages;
  for (size_t i = 0; i < WebServer::kMaxPages; ++i) {
    pages.push_back(std::make_unique<RawPage>(server_.port()));
    ASSERT_TRUE(pages.back()->upgrade()) << "page " << i;
  }
  ASSERT_TRUE(eventually([&] { return server_.pages() == int(WebServer::kMaxPages); }));
  RawPage one_more(server_.port());
  one_more.send_upgrade();
  const std::string head = one_more.read_answer_head();
  EXPECT_EQ(head.rfind("HTTP/1.1 503", 0), 0u) << head;
  EXPECT_TRUE(one_more.ended_by_server());
  pages.front()->close_now();
  ASSERT_TRUE(eventually([&] { return server_.pages() == int(WebServer::kMaxPages) - 1; }));
  RawPage next(server_.port());
  EXPECT_TRUE(next.upgrade()) << "a closed page leaves room";
}

// Connections that say nothing, or half a request, are dropped within the
// request time-out, all of them at once, more than the server has workers.
TEST_F(PageSocket, DropsIdleAndHalfSentRequestsQuickly) {
  const int holders = int(WebServer::kMaxPages) + WebServer::kRequestWorkers + 4;
  std::vector<std::unique_ptr<RawPage>> idle;
  for (int i = 0; i < holders; ++i) {
    idle.push_back(std::make_unique<RawPage>(server_.port()));
    if (i % 2) idle.back()->send_raw("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n");
  }
  const int limit_ms = 2 * WebServer::kRequestTimeoutMs + 2000;
  for (int i = 0; i < holders; ++i) EXPECT_TRUE(idle[i]->ended_by_server(limit_ms)) << "connection " << i;
  RawPage page(server_.port());
  EXPECT_TRUE(page.upgrade()) << "the server answers again";
}

// Pages that open and close at every point of their greeting, while updates
// are published, are each forgotten once closed; each page that reads gets
// the greeting before any update.
TEST_F(PageSocket, ForgetsEveryPageThatClosesWhileUpdatesArePublished) {
  std::atomic<bool> publishing{true};
  std::thread board([&] {
    for (uint64_t t = 0; publishing; ++t) {
      server_.publish(WebUpdate{"{\"t\":" + std::to_string(t) + "}", "x", {{t, 0, 1}}, std::nullopt});
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int round = 0; round < 60; ++round) {
    // Each page waits for room: those of earlier rounds may still be closing.
    EXPECT_TRUE(eventually([&] { return server_.has_room_for_a_page(); })) << "round " << round;
    RawPage page(server_.port());
    page.send_upgrade();
    if (round % 3 == 0) continue;  // gone before the answer
    const std::string head = page.read_answer_head();
    if (round % 3 == 1) continue;  // gone before the greeting
    const std::optional<Frame> first = page.read_frame();
    EXPECT_TRUE(first && first->payload == "{\"type\":\"hello\"}") << "round " << round << ": " << head;
  }
  EXPECT_TRUE(eventually([&] { return server_.pages() == 0; })) << server_.pages() << " pages still counted";
  publishing = false;
  board.join();
}

// A page that takes nothing while large updates pile up is let go.
TEST_F(PageSocket, LetsGoOfAPageThatReadsNothing) {
  RawPage silent(server_.port());
  ASSERT_TRUE(silent.upgrade());
  ASSERT_TRUE(eventually([&] { return server_.pages() == 1; }));
  const std::vector<uint8_t> picture(128 * 160 * 3, 0x5A);
  const bool let_go = eventually(
      [&] {
        server_.publish(WebUpdate{"{}", "", {}, picture});
        return server_.pages() == 0;
      },
      30s);
  EXPECT_TRUE(let_go);
}

}  // namespace

namespace {

// The server stops with a page open (vboard ending while a browser shows it):
// the page's reader does not hold civetweb's stop up until the page goes quiet.
TEST(PageSocketStop, StopsWithAPageOpen) {
  auto server = std::make_unique<WebServer>();
  std::string error;
  ASSERT_TRUE(server->start("127.0.0.1", 0, std::filesystem::temp_directory_path().string(), &error)) << error;
  RawPage page(server->port());
  ASSERT_TRUE(page.upgrade());
  ASSERT_TRUE(eventually([&] { return server->pages() == 1; }));
  std::atomic<bool> stopped{false};
  std::thread stopping([&] {
    server.reset();
    stopped = true;
  });
  // civetweb's own stop takes up to 2 s; the page keeps talking meanwhile, so
  // it never goes quiet.
  const bool in_time = eventually(
      [&] {
        page.send_frame(0x81, "{}");
        return stopped.load();
      },
      5s);
  EXPECT_TRUE(in_time) << "the server did not stop with a page open";
  if (in_time) stopping.join();
  else stopping.detach();
}

}  // namespace
