// Loopback peers that misbehave, for the transport's time-out and cancel tests: one that accepts and then
// stays silent, and one that never accepts (its backlog is full, so a connect to it never completes).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ostrel_git_test {

// A socket listening on 127.0.0.1 at a port of the system's choice.
inline int listening(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, backlog) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

// Accepts every connection and never writes a byte; closes them when dropped.
class SilentPeer {
  public:
    SilentPeer() : fd_(listening(16, &port_)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1) {
                    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0) held_.push_back(c);
                }
            }
        });
    }
    ~SilentPeer() {
        stop_ = true;
        thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }

  private:
    int port_ = 0;
    int fd_;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread thread_;
};

// Never accepts: two connects fill its backlog of none, and the kernel leaves every later one unanswered.
class FullPeer {
  public:
    FullPeer() : fd_(listening(0, &port_)) {
        for (int& c : fillers_) {
            c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ::usleep(50'000);
    }
    ~FullPeer() {
        for (int c : fillers_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }

  private:
    int port_ = 0;
    int fd_;
    int fillers_[2] = {-1, -1};
};

}  // namespace ostrel_git_test
