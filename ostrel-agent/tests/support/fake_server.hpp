// A fake model server on loopback for the agent's tests and benchmarks: HTTP/1.1 (or https with a
// certificate of its own) on 127.0.0.1 at a free port, answering each request with the next reply of a
// scripted plan (status, headers, a body of writes, waits, stalls and drop points) and logging every
// request. It is bounded (connections, request size) and stops by itself after its lifetime.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace agent_test {

using namespace std::chrono_literals;

// One step of a reply's body.
struct Step {
    enum class Kind {
        Write,  // send `bytes` (one chunk in the chunked framing)
        Wait,   // pause for `wait`
        Stall,  // send nothing more until the client goes away or the server stops
        Drop,   // close the connection at once
    };
    Kind kind = Kind::Write;
    std::string bytes;
    std::chrono::milliseconds wait{0};
};
Step write(std::string bytes);
Step pause(std::chrono::milliseconds wait);
Step stall();
Step drop();

struct Reply {
    enum class Framing {
        Length,   // Content-Length of all the writes
        Chunked,  // Transfer-Encoding: chunked, one chunk per write
        Close,    // the body ends when the connection closes
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<Step> body;
    Framing framing = Framing::Length;
    // Closes the connection as soon as the request is read, before any head.
    bool hang_up = false;
    // Not empty: nothing of the reply is sent before a file of this path exists (a test lets it go).
    std::string hold_until;
    // When the request's body holds `if_asked`, the reply is `then` instead (which may ask the same of its
    // own `then`): a scripted model that answers by what it was told.
    std::string if_asked;
    std::shared_ptr<const Reply> then;
};

// Replies most tests use.
Reply text_reply(int status, std::string body, std::string type = "application/json");
Reply redirect_reply(int status, std::string location);
// A stream of server-sent events, one `data:` event per text, each written on its own after `gap`.
Reply sse_reply(const std::vector<std::string>& events, std::chrono::milliseconds gap = 0ms);
// A stream that begins and sends nothing: the request stays open until the client goes away.
Reply stalled_sse_reply();

// A request as the server read it.
struct Logged {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::steady_clock::time_point at;
    int connection = 0;  // the number of the connection it came on, from 1
    // The first header of that name (letters in either case).
    std::optional<std::string> header(std::string_view name) const;
};

// A write of a reply's body as sent: the body bytes sent so far with it, and when.
struct Written {
    std::size_t end = 0;
    std::chrono::steady_clock::time_point at;
};

class FakeServer {
  public:
    struct Config {
        bool https = false;
        std::chrono::seconds lifetime{120};
        std::size_t max_connections = 32;
        std::size_t max_request = std::size_t{64} << 20;
        // Not empty: every request's body is appended to this file as it comes, one line each, after a line
        // "Authorization: …" when the request has that header.
        std::string log_file{};
        // Refuses, as Anthropic does, every request with a message text that is empty or only white space
        // (a text block, or a message's whole content): status 400 and Anthropic's error.
        bool refuse_blank_text = false;
    };
    FakeServer();
    explicit FakeServer(Config config);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) and `path`.
    std::string url(std::string_view path = "") const;
    // https: the PEM file of the server's certificate, which a client may choose to trust.
    const std::string& cert_file() const { return cert_file_; }

    // The reply to the next request that has none yet; requests past the plan get `fallback`.
    void plan(Reply reply);
    void fallback(Reply reply);

    std::vector<Logged> log() const;
    // Waits until `count` requests came; false when they did not within `limit`.
    bool wait_requests(std::size_t count, std::chrono::milliseconds limit = 20s) const;
    // Connections the client closed (or that broke) so far, and a wait for them.
    std::size_t closed() const;
    bool wait_closed(std::size_t count, std::chrono::milliseconds limit = 20s) const;
    // Every body write of every reply so far, in order.
    std::vector<Written> written() const;

    // Stops serving: every connection is closed and every thread ends.
    void stop();

  private:
    struct Tls;
    struct Conn;
    void listen_loop();
    void serve(int fd, int number);
    bool run_reply(Conn& conn, const Reply& reply, bool head_only);
    // Waits for `limit`, or until the server stops or the peer goes away; false for the last two.
    bool linger(int fd, std::chrono::milliseconds limit);
    void note_closed();

    Config config_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    int stop_fd_ = -1;
    std::string cert_file_;
    std::unique_ptr<Tls> tls_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Reply> plan_;
    Reply fallback_;
    std::vector<Logged> log_;
    std::vector<Written> written_;
    std::size_t closed_ = 0;
    std::size_t open_ = 0;
    bool stopped_ = false;
    std::thread listener_;
    std::vector<std::thread> connections_;
};

}  // namespace agent_test
