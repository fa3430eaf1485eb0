// A loopback HTTP proxy that only tunnels (CONNECT) to 127.0.0.1, for the transport's proxy tests; it keeps
// the targets it was asked for, and can be dropped in the middle of a run.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/peers.hpp"

namespace ostrel_git_test {

// Relays bytes between one client at a time and a loopback port, on a thread that starts with the
// object and is joined when it ends. serve accepts and hands each connection to tunnel, which
// notes the request line, answers it and relays until an end closes or a flag is set. The test's
// thread reaches the serving one through atomic flags and a locked list.
class ConnectProxy {
  public:
    ConnectProxy() : fd_(listening(8, &port_)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~ConnectProxy() {
        stop_ = true;
        thread_.join();
        // After a drop the serving thread has closed the socket and left -1 here, so it is not
        // closed twice.
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Ends the tunnel it serves and takes no connection any more (a connect to it is refused); returns
    // once both are done.
    void drop() {
        dropped_ = true;
        // The wait is bounded: 500 sleeps of 10 ms, about 5 s.
        for (int i = 0; i < 500 && !gone_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

  private:
    void serve() {
        while (!stop_) {
            // The thread that polls and accepts closes the socket itself, so no call on it is
            // under way; gone_ comes last because drop waits for it.
            if (dropped_) {
                ::close(fd_);
                fd_ = -1;
                gone_ = true;
                return;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) tunnel(c);  // one connection at a time: a fetch makes one
        }
    }

    void tunnel(int client) {
        std::string head;
        // One byte at a time, so that nothing after the blank line is taken: those bytes belong to
        // the tunnel.
        char ch;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &ch, 1, 0) == 1) head += ch;
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(line);
        }
        const std::size_t colon = line.rfind(':', line.find(" HTTP/"));
        const int target = line.starts_with("CONNECT ") && colon != std::string::npos
                               ? std::atoi(line.c_str() + colon + 1)
                               : 0;
        const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(target));
        if (target == 0 || ::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
            const char no[] = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
            (void)::send(client, no, sizeof no - 1, MSG_NOSIGNAL);
        } else {
            const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
            (void)::send(client, ok, sizeof ok - 1, MSG_NOSIGNAL);
            pollfd p[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
            char buf[16384];
            for (bool open = true; open && !stop_ && !dropped_;) {
                // The 50 ms limit brings the loop back to the flags when both ends are quiet.
                if (::poll(p, 2, 50) <= 0) continue;
                for (int i = 0; i < 2 && open; ++i) {
                    if (p[i].revents == 0) continue;
                    const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                    // 1 - i is the other end; an end of stream, an error or a short send ends both
                    // directions.
                    open = n > 0 && ::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
                }
            }
        }
        ::close(up);
        ::close(client);
    }

    // Must stay declared before fd_, whose initializer writes the port here; in the other order
    // this 0 would overwrite it.
    int port_ = 0;
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<bool> gone_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
    std::thread thread_;
};

}  // namespace ostrel_git_test
