// The benchmarks' delaying relay: every byte arrives, in order, no sooner than the round trip it
// is set to, and the end of a connection reaches the other side; a server that is not there or a
// relay stopped mid-way ends the client's connection instead of leaving it waiting.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/DelayRelay.h"

namespace {

// A blocking loopback socket that gives up after five seconds on any read or write.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Echoes everything of one connection back until its end.
class EchoServer {
 public:
  EchoServer() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      int c = accept(listen_, nullptr, nullptr);
      if (c < 0) return;
      timeval tv{5, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[8192];
      for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;)
        for (ssize_t off = 0; off < n;) {
          ssize_t w = write(c, buf + off, size_t(n - off));
          if (w <= 0) break;
          off += w;
        }
      close(c);
    });
  }
  ~EchoServer() {
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
  }
  int port = 0;

 private:
  int listen_ = -1;
  std::thread thread_;
};

// Writes all of `text`, ends the writing side and reads until the end: the answer comes back
// while the client is not reading yet, so the relay meets a full socket on its way back.
std::string RoundTrip(int fd, const std::string& text, bool& ended) {
  for (size_t off = 0; off < text.size();) {
    ssize_t w = write(fd, text.data() + off, text.size() - off);
    if (w <= 0) break;
    off += size_t(w);
  }
  shutdown(fd, SHUT_WR);
  std::string back;
  char buf[65536];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) back.append(buf, size_t(n));
  ended = n == 0;
  return back;
}

TEST(DelayRelay, EveryByteArrivesInOrderAndNoSoonerThanTheRoundTrip) {
  struct Case {
    double roundTripMs;
    size_t bytes;  // past the relay's 64 KB reads and the sockets' buffers for the large one
  };
  for (const Case& c : {Case{0, 5}, Case{40, 5}, Case{0, 16u << 20}, Case{40, 16u << 20}}) {
    SCOPED_TRACE(std::to_string(c.roundTripMs) + " ms, " + std::to_string(c.bytes) + " bytes");
    EchoServer server;
    DelayRelay relay("127.0.0.1", server.port);
    ASSERT_TRUE(relay.Start());
    relay.SetRoundTripMs(c.roundTripMs);
    int fd = Connect(relay.Port());
    ASSERT_GE(fd, 0);
    std::string text(c.bytes, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + (i * 7919) % 26);
    const auto t0 = std::chrono::steady_clock::now();
    bool ended = false;
    const std::string back = RoundTrip(fd, text, ended);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    close(fd);
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text);
    EXPECT_GE(ms, c.roundTripMs);
    EXPECT_TRUE(ended) << "the server's end reaches the client";
  }
}

TEST(DelayRelay, NoServerOrAStopEndsTheClientsConnection) {
  char byte = 0;
  {
    // A port nobody listens on: the relay takes the connection and closes it.
    int port = 0;
    {
      EchoServer gone;
      port = gone.port;
      int fd = Connect(gone.port);  // lets the server's thread end
      close(fd);
    }
    DelayRelay relay("127.0.0.1", port);
    ASSERT_TRUE(relay.Start());
    int fd = Connect(relay.Port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read(fd, &byte, 1), 0);
    close(fd);
  }
  {
    // Stopped while a piece is held back for a long round trip: the relay's thread ends and the
    // client reads the end, not the piece.
    EchoServer server;
    DelayRelay relay("127.0.0.1", server.port);
    ASSERT_TRUE(relay.Start());
    relay.SetRoundTripMs(60000);
    int fd = Connect(relay.Port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    relay.Stop();
    EXPECT_EQ(read(fd, &byte, 1), 0);
    close(fd);
  }
}

}  // namespace
