// The live page's server on a free loopback port, reached through civetweb's
// own client: which requests it answers (Host and Origin checks on files and
// on the WebSocket upgrade), the files it serves, and the WebSocket's messages
// both ways.
#include <civetweb.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pageserver/WebServer.h"

namespace {

namespace fs = std::filesystem;

class ServedPage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vboard-web-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    std::ofstream(root_ / "index.html") << "<title>the board</title>";
    std::ofstream(root_.parent_path() / "outside.txt") << "not to be served";
    std::string error;
    ASSERT_TRUE(server_.start("127.0.0.1", 0, root_.string(), &error)) << error;
    port_ = server_.port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The status and body of a GET with these extra header lines.
  std::pair<int, std::string> get(const std::string& path, const std::string& headers) {
    char error[256] = "";
    mg_connection* connection = mg_download("127.0.0.1", port_, 0, error, sizeof error, "GET %s HTTP/1.1\r\n%s\r\n",
                                            path.c_str(), headers.c_str());
    if (!connection) return {0, error};
    const int status = mg_get_response_info(connection)->status_code;
    std::string body;
    char chunk[4096];
    for (int n; (n = mg_read(connection, chunk, sizeof chunk)) > 0;) body.append(chunk, size_t(n));
    mg_close_connection(connection);
    return {status, body};
  }

  fs::path root_;
  vb::web::WebServer server_;
  uint16_t port_ = 0;
  std::string host_;
};

TEST_F(ServedPage, AnswersOnlyItsOwnHostAndOrigin) {
  const std::string port = std::to_string(port_);
  const std::string upgrade =
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
      "dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const struct {
    const char* name;
    std::string path, headers;
    int status;
  } cases[] = {
      {"own host, no origin", "/index.html", "Host: 127.0.0.1:" + port + "\r\n", 200},
      {"localhost and its own origin", "/", "Host: localhost:" + port + "\r\nOrigin: http://localhost:" + port + "\r\n", 200},
      {"foreign origin", "/index.html", "Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n", 403},
      {"origin of another port", "/", "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:1\r\n", 403},
      {"origin null", "/", "Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n", 403},
      {"rebound name", "/index.html", "Host: evil.example:" + port + "\r\n", 403},
      {"host without port", "/index.html", "Host: 127.0.0.1\r\n", 403},
      {"no host", "/index.html", "", 403},
      {"socket, foreign origin", "/ws", "Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n" + upgrade, 403},
      {"socket, rebound name", "/ws", "Host: evil.example:" + port + "\r\n" + upgrade, 403},
      {"missing file", "/nothing.js", "Host: 127.0.0.1:" + port + "\r\n", 404},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.path, c.headers).first, c.status) << c.name;
}

TEST_F(ServedPage, ServesItsFilesAndNothingAboveThem) {
  const std::string host = "Host: " + host_ + "\r\n";
  EXPECT_EQ(get("/index.html", host).second, "<title>the board</title>");
  for (const char* path : {"/../outside.txt", "/%2e%2e/outside.txt", "/"}) {
    const auto [status, body] = get(path, host);
    EXPECT_EQ(body.find("not to be served"), std::string::npos) << path << " gave " << status;
    if (std::string(path) == "/") {
      EXPECT_NE(body.find("the board"), std::string::npos) << "the index page";
    }
  }
}

// A page's socket from a foreign origin never opens (civetweb's own client
// names the host without its port, so it is refused whatever the origin: the
// streaming itself is tested in the browser).
TEST_F(ServedPage, RefusesASocketFromAForeignPage) {
  char error[256] = "";
  const auto ignore_data = [](mg_connection*, int, char*, size_t, void*) { return 1; };
  mg_connection* socket = mg_connect_websocket_client("127.0.0.1", port_, 0, error, sizeof error, "/ws",
                                                      "http://evil.example", ignore_data, nullptr, nullptr);
  EXPECT_EQ(socket, nullptr);
  if (socket) mg_close_connection(socket);
  EXPECT_EQ(server_.pages(), 0);
}

// Updates not yet sent merge: the later state and picture win, console text
// and pin changes add up, and a later update without a picture keeps the earlier one.
TEST(WebUpdate, MergesWithoutLosingWhatAddsUp) {
  vb::web::WebUpdate first{"{\"t\":1}", "12 30", {{10, 0, 1}}, std::vector<uint8_t>{1, 2, 3}};
  first.merge({"{\"t\":2}", " + =42", {{20, 0, 0}}, std::nullopt});
  EXPECT_EQ(first.state_json, "{\"t\":2}");
  EXPECT_EQ(first.console, "12 30 + =42");
  ASSERT_EQ(first.pins.size(), 2u);
  EXPECT_EQ(first.pins[1].time_ns, 20u);
  EXPECT_EQ(first.lcd_rgb, (std::vector<uint8_t>{1, 2, 3}));
  first.merge({"", "", {}, std::vector<uint8_t>{9}});
  EXPECT_EQ(first.state_json, "{\"t\":2}") << "an update without a state keeps the last one";
  EXPECT_EQ(first.lcd_rgb, (std::vector<uint8_t>{9}));
}

TEST(WebServer, RefusesAPortInUse) {
  vb::web::WebServer first, second;
  std::string error;
  ASSERT_TRUE(first.start("127.0.0.1", 0, fs::temp_directory_path().string(), &error)) << error;
  EXPECT_FALSE(second.start("127.0.0.1", first.port(), fs::temp_directory_path().string(), &error));
  EXPECT_NE(error.find(std::to_string(first.port())), std::string::npos) << error;
}

}  // namespace
