#pragma once
// A TCP relay on loopback that delays every piece of data by half a round trip each way: a slow
// network between a client and a server on this machine, for the benchmarks.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Listens on a loopback port and forwards each connection to the server; whatever arrives from
// either side is written on after half the round trip. One thread, poll, every socket
// non-blocking; it checks for its end at least every 10 ms, so it never holds the bench up.
class DelayRelay {
 public:
  DelayRelay(std::string host, int port) : host_(std::move(host)), port_(port) {}
  ~DelayRelay() { Stop(); }

  bool Start() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    localPort_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (Link& l : links_) Close(l);
    links_.clear();
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
  }
  int Port() const { return localPort_; }
  // The round trip it adds from the next piece of data on; earlier pieces keep their time.
  void SetRoundTripMs(double ms) { halfUs_ = int64_t(ms * 500); }

 private:
  struct Piece {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
    size_t sent = 0;
  };
  struct Side {
    int fd = -1;
    bool eof = false;  // nothing more comes from it
    bool shut = false;  // told that nothing more comes to it
    std::deque<Piece> toSend;  // bound for this side
  };
  struct Link {
    Side client, server;
  };

  static void Close(Link& l) {
    for (Side* s : {&l.client, &l.server})
      if (s->fd >= 0) {
        close(s->fd);
        s->fd = -1;
      }
  }

  void Accept() {
    for (;;) {
      int c = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) return;
      int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port_));
      inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
      // Loopback: the connect is immediate, or refused.
      if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(c);
        if (s >= 0) close(s);
        continue;
      }
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Link l;
      l.client.fd = c;
      l.server.fd = s;
      links_.push_back(std::move(l));
    }
  }

  // Reads what `from` has into `to`'s queue; marks `from` ended at its end or error.
  void Read(Side& from, Side& to) {
    char buf[65536];
    for (;;) {
      ssize_t n = read(from.fd, buf, sizeof buf);
      if (n > 0) {
        to.toSend.push_back({std::chrono::steady_clock::now() + std::chrono::microseconds(halfUs_.load()),
                             std::string(buf, size_t(n))});
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0 && errno == EINTR) continue;
      from.eof = true;
      return;
    }
  }

  // Writes the pieces that are due; false on a broken side.
  static bool Write(Side& to, std::chrono::steady_clock::time_point now) {
    while (!to.toSend.empty() && to.toSend.front().due <= now) {
      Piece& p = to.toSend.front();
      ssize_t n = send(to.fd, p.bytes.data() + p.sent, p.bytes.size() - p.sent, MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      p.sent += size_t(n);
      if (p.sent == p.bytes.size()) to.toSend.pop_front();
    }
    return true;
  }

  void Run() {
    while (!stop_) {
      const auto now = std::chrono::steady_clock::now();
      auto wake = now + std::chrono::milliseconds(10);
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (Link& l : links_)
        for (Side* s : {&l.client, &l.server}) {
          short ev = s->eof ? 0 : POLLIN;
          if (!s->toSend.empty()) {
            if (s->toSend.front().due <= now) ev |= POLLOUT;
            else wake = std::min(wake, s->toSend.front().due);
          }
          // A side that ended and has nothing due is left out: its hang-up would wake poll at once.
          fds.push_back({ev ? s->fd : -1, ev, 0});
        }
      const int timeout = int(std::max<int64_t>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(wake - now + std::chrono::microseconds(999)).count()));
      if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) Accept();
      const auto t = std::chrono::steady_clock::now();
      for (Link& l : links_) {
        if (!l.client.eof) Read(l.client, l.server);
        if (!l.server.eof) Read(l.server, l.client);
        // A side that can no longer be written to is gone, and the link with it. A side's end
        // reaches the other once what it sent is delivered; the link closes when both ended.
        if (!Write(l.server, t) || !Write(l.client, t)) {
          Close(l);
          continue;
        }
        for (auto [from, to] : {std::pair{&l.client, &l.server}, std::pair{&l.server, &l.client}})
          if (from->eof && to->toSend.empty() && !to->shut) {
            shutdown(to->fd, SHUT_WR);
            to->shut = true;
          }
        if (l.client.eof && l.server.eof && l.client.toSend.empty() && l.server.toSend.empty()) Close(l);
      }
      links_.erase(std::remove_if(links_.begin(), links_.end(), [](const Link& l) { return l.client.fd < 0; }),
                   links_.end());
    }
  }

  std::string host_;
  int port_ = 0, localPort_ = 0, listen_ = -1;
  std::atomic<int64_t> halfUs_{0};
  std::atomic<bool> stop_{false};
  std::vector<Link> links_;
  std::thread thread_;
};
