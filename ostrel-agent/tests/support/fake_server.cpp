/*
 * Serves scripted HTTP/1.1 replies on loopback and records what came in and what went out, so a
 * test can make a client meet slow, cut or refused answers. The listener thread accepts
 * connections and gives each a thread of its own, which reads a request, picks and logs its reply
 * in one locked step, then plays the reply's steps. Replies, logs and counters are shared under
 * `mutex_`, and `changed_` wakes the tests waiting on the counts. `stop_fd_` is written and never
 * read, so once signalled it stays readable for every thread that polls it. `stop` must run before
 * the members go, which the destructor sees to.
 */
#include "support/fake_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/test_cert.hpp"

namespace agent_test {

namespace {

// Whether a request's body holds a message text without a word (see `Config::refuse_blank_text`).
bool blank_text_in(const std::string& body) {
    // Parsing with exceptions off gives a discarded value for a body that is not JSON. That value
    // is no object, so such a request counts as having no blank text.
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array())
        return false;
    // An empty string is blank too, since the search finds nothing in it. A value that is not a
    // string, such as the null used for a block without "text", is not blank.
    const auto blank = [](const nlohmann::json& t) {
        return t.is_string() && t.get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos;
    };
    for (const nlohmann::json& message : request["messages"]) {
        if (!message.is_object() || !message.contains("content")) continue;
        const nlohmann::json& content = message["content"];
        if (blank(content)) return true;
        if (!content.is_array()) continue;
        for (const nlohmann::json& block : content)
            if (block.is_object() && block.value("type", "") == "text" &&
                blank(block.value("text", nlohmann::json())))
                return true;
    }
    return false;
}

// Checked before each read while no end of the head is found, so `pending` may pass it by one read
// of up to 16 KiB before the connection is closed.
constexpr std::size_t kHeadLimit = 64 * 1024;

// Changes ASCII letters only and does not depend on the locale, which is enough for comparing
// header names.
std::string lower_text(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The result points into the caller's bytes, so it must be copied before those bytes are erased or
// moved.
std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A status without a case still gives a well-formed status line: 418 is sent as "HTTP/1.1 418
// Status".
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

// Inside this namespace a plain `write` means this builder, which is why the system call is
// spelled `::write` below.
Step write(std::string bytes) {
    return Step{Step::Kind::Write, std::move(bytes), 0ms};
}
Step pause(std::chrono::milliseconds wait) {
    return Step{Step::Kind::Wait, {}, wait};
}
Step stall() {
    return Step{Step::Kind::Stall, {}, 0ms};
}
Step drop() {
    return Step{Step::Kind::Drop, {}, 0ms};
}

// The whole body is a single write in the default Length framing, so "moved" goes out with
// Content-Length 5.
Reply text_reply(int status, std::string body, std::string type) {
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", std::move(type)}};
    reply.body = {write(std::move(body))};
    return reply;
}

Reply redirect_reply(int status, std::string location) {
    Reply reply = text_reply(status, "moved", "text/plain");
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

// The gap comes before each event, the first included: three events with a gap of 10 ms take at
// least 30 ms after the head. An event's text must be a single line, because only its start gets
// the "data: " prefix.
Reply sse_reply(const std::vector<std::string>& events, std::chrono::milliseconds gap) {
    Reply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    reply.framing = Reply::Framing::Chunked;
    for (const std::string& event : events) {
        if (gap > 0ms) reply.body.push_back(pause(gap));
        reply.body.push_back(write("data: " + event + "\n\n"));
    }
    return reply;
}

// The head is sent, then the stall holds the connection. The closing chunk never follows, so the
// client sees a body still under way.
Reply stalled_sse_reply() {
    Reply reply = sse_reply({});
    reply.body.push_back(stall());
    return reply;
}

std::optional<std::string> Logged::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (lower_text(n) == lower_text(name)) return v;
    }
    return std::nullopt;
}

// Defined here so that the header needs no certificate or OpenSSL types. The `unique_ptr` to it
// therefore needs the server's constructors and destructor in this file, after this definition.
struct FakeServer::Tls {
    TestCert cert;
};

// One connection's reading and writing, through TLS in the https mode.
struct FakeServer::Conn {
    // Owned by the Conn, which closes it when `serve` returns.
    int fd = -1;
    SSL* ssl = nullptr;
    std::string pending;  // read but not yet used

    ~Conn() {
        if (ssl != nullptr) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
    }
    // Bytes that OpenSSL has already decrypted no longer show up in `poll` on the socket. Without
    // the `SSL_pending` check, a wait could block while data is at hand.
    bool ready_to_read() const { return !pending.empty() || (ssl != nullptr && SSL_pending(ssl) > 0); }
    // Some bytes into `pending`; false at the end or on an error.
    bool fill() {
        char buf[16384];
        long n = ssl != nullptr ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    bool send_all(std::string_view bytes) {
        // One call may take only part of the bytes, so the rest is sent again until none is left.
        // MSG_NOSIGNAL turns a write to a closed plain socket into an error instead of a SIGPIPE
        // that would end the test program.
        while (!bytes.empty()) {
            long n = ssl != nullptr ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                                    : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
};

FakeServer::FakeServer() : FakeServer(Config{}) {}

FakeServer::FakeServer(Config config) : config_(config) {
    if (config_.https) {
        tls_ = std::make_unique<Tls>(Tls{make_test_cert()});
        // `mkstemp` fills in the X's in place, so this must be a writable array. The file is
        // removed by the destructor, not by `stop`.
        char name[] = "/tmp/fake-server-cert-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        cert_file_ = name;
        std::ofstream(cert_file_) << tls_->cert.pem;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and `getsockname` below reads back which one.
    // Servers in parallel tests thus do not collide.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("fake server: listen");
        std::abort();
    }
    port_ = ntohs(addr.sin_port);
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    fallback_ = text_reply(404, R"({"error":{"message":"no reply planned","type":"not_found"}})");
    // Started last, because the thread uses the sockets and settings made above without any lock.
    listener_ = std::thread([this] { listen_loop(); });
}

FakeServer::~FakeServer() {
    stop();
    if (!cert_file_.empty()) std::filesystem::remove(cert_file_);
}

void FakeServer::stop() {
    {
        // A second call returns here, so a test may stop the server itself and the destructor may
        // do it again.
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
    // The listener is joined before the connection threads are taken, so none can be added after
    // the swap.
    if (listener_.joinable()) listener_.join();
    std::vector<std::thread> threads;
    {
        // The threads are moved out under the lock but joined without it: each takes `mutex_` in
        // `note_closed` before it ends, and joining under the lock would deadlock.
        std::lock_guard lock(mutex_);
        threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    ::close(listen_fd_);
    ::close(stop_fd_);
    changed_.notify_all();
}

std::string FakeServer::url(std::string_view path) const {
    return (config_.https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) +
           std::string(path);
}

void FakeServer::plan(Reply reply) {
    std::lock_guard lock(mutex_);
    plan_.push_back(std::move(reply));
}

void FakeServer::fallback(Reply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
}

std::vector<Logged> FakeServer::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

bool FakeServer::wait_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // `count` is the total since the server started, not the number of new requests. When that
    // many are logged already, this returns at once.
    return changed_.wait_for(lock, limit, [&] { return log_.size() >= count; });
}

std::size_t FakeServer::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool FakeServer::wait_closed(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

std::vector<Written> FakeServer::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

// Runs once for each served connection, whichever side ended it, and frees its place under
// `max_connections`.
void FakeServer::note_closed() {
    std::lock_guard lock(mutex_);
    ++closed_;
    --open_;
    changed_.notify_all();
}

void FakeServer::listen_loop() {
    auto end = std::chrono::steady_clock::now() + config_.lifetime;
    int number = 0;
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms) break;  // the server's lifetime is over: it stops serving by itself
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        // Waits at most a second at a time and works out the remaining lifetime anew on each pass,
        // which also keeps the value within an int.
        if (::poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 1000))) < 0) break;
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Each write goes out at once, as a streaming model server sends its events.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // A connection over the limit is closed unserved: it gets no number and does not count in
        // `closed_`.
        if (open_ >= config_.max_connections || stopped_) {
            ::close(fd);
            continue;
        }
        // Counted before the thread starts, so the next accept already sees this place as taken.
        ++open_;
        connections_.emplace_back([this, fd, n = ++number] { serve(fd, n); });
    }
    // Past its lifetime the connections end too.
    std::uint64_t one = 1;
    // `stopped_` stays false when the lifetime ran out, so a later `stop` still joins the threads
    // and closes the descriptors.
    [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
}

bool FakeServer::linger(int fd, std::chrono::milliseconds limit) {
    bool forever = limit == std::chrono::milliseconds::max();
    // Adding the largest millisecond count to the clock would overflow, so an endless wait uses 0
    // here and never looks at `left`.
    auto end = std::chrono::steady_clock::now() + (forever ? 0ms : limit);
    for (;;) {
        // Rounded up: a wait of 1 ms cut down to 0 would not wait at all.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (!forever && left <= 0ms) return true;
        int wait = forever ? 1000 : static_cast<int>(std::min<long>(left.count(), 1000));
        // Only the peer's closing is asked for, not POLLIN, so bytes of a further request do not
        // cut the wait short.
        pollfd fds[2] = {{fd, POLLRDHUP, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(fds, 2, wait) < 0) return false;
        if (fds[1].revents != 0) return false;
        if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return false;
    }
}

void FakeServer::serve(int fd, int number) {
    Conn conn;
    conn.fd = fd;
    bool ok = true;
    if (tls_) {
        conn.ssl = SSL_new(tls_->cert.context.get());
        SSL_set_fd(conn.ssl, fd);
        ok = SSL_accept(conn.ssl) == 1;
    }
    // Each pass handles one request. Bytes read past its end stay in `pending` and begin the next
    // one on the same connection.
    while (ok) {
        // The request head.
        std::size_t head_end;
        while ((head_end = conn.pending.find("\r\n\r\n")) == std::string::npos) {
            if (conn.pending.size() > kHeadLimit) {
                ok = false;
                break;
            }
            if (!conn.ready_to_read()) {
                // Between requests an idle connection waits here without a time limit, until the
                // client sends or closes, or the server stops.
                pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
                    ok = false;
                    break;
                }
            }
            if (!conn.fill()) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        Logged request;
        request.connection = number;
        // `head` and the views cut from it point into `pending`, so method, target and headers are
        // copied into `request` before the erase below.
        std::string_view head(conn.pending.data(), head_end);
        auto line_end = head.find("\r\n");
        std::string_view first = head.substr(0, line_end);
        auto sp1 = first.find(' ');
        auto sp2 = first.rfind(' ');
        // The target lies between the first and last space: in "POST /v1/chat HTTP/1.1" these are
        // at 4 and 13, giving 8 characters from 5. A line with fewer than two spaces ends the
        // connection without a reply.
        if (sp1 == std::string_view::npos || sp2 == sp1) break;
        request.method = std::string(first.substr(0, sp1));
        request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
        std::string_view rest =
            line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
        while (!rest.empty()) {
            auto e = rest.find("\r\n");
            std::string_view line = rest.substr(0, e);
            rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
            auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            request.headers.emplace_back(std::string(strip(line.substr(0, colon))),
                                         std::string(strip(line.substr(colon + 1))));
        }
        conn.pending.erase(0, head_end + 4);
        std::size_t length = 0;
        if (auto given = request.header("content-length"))
            length = std::strtoull(given->c_str(), nullptr, 10);
        // A body announced as too large is neither read, logged nor answered, and it uses up no
        // planned reply.
        if (length > config_.max_request) break;
        while (conn.pending.size() < length) {
            if (!conn.fill()) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        request.body = conn.pending.substr(0, length);
        conn.pending.erase(0, length);
        request.at = std::chrono::steady_clock::now();

        Reply reply;
        {
            // Choosing the reply and logging the request share one lock, so planned replies are
            // handed out in the order of the log, even across connections.
            std::lock_guard lock(mutex_);
            if (!plan_.empty()) {
                reply = std::move(plan_.front());
                plan_.pop_front();
            } else {
                // Copied, not moved, since the fallback answers any number of requests.
                reply = fallback_;
            }
            // The reply given instead may ask again: a scripted model's choice among several.
            while (reply.then && request.body.find(reply.if_asked) != std::string::npos) {
                // This copy keeps the next reply alive: the assignment replaces `reply.then`,
                // which may hold the last reference to the very object being copied.
                const std::shared_ptr<const Reply> then = reply.then;
                reply = *then;
            }
            // Comes after the choice, so a refused request has still used up its planned reply.
            if (config_.refuse_blank_text && blank_text_in(request.body)) {
                reply = text_reply(400, R"({"type":"error","error":{"type":"invalid_request_error",)"
                                        R"("message":"messages: text content blocks must contain )"
                                        R"(non-whitespace text"}})");
            }
            if (!config_.log_file.empty()) {
                // Opened and closed for each request under the lock, so entries of different
                // connections do not mix and are in the file before the reply starts.
                std::ofstream log(config_.log_file, std::ios::app);
                if (auto key = request.header("authorization")) log << "Authorization: " << *key << '\n';
                log << request.body << '\n';
            }
            log_.push_back(request);
            // Announced before anything is sent, so a test can wait for a request whose reply is
            // held back or stalls.
            changed_.notify_all();
        }
        if (!run_reply(conn, reply, request.method == "HEAD")) break;
        if (lower_text(request.header("connection").value_or("")) == "close") break;
    }
    if (conn.ssl != nullptr) SSL_shutdown(conn.ssl);
    note_closed();
}

// True means the connection can carry another request; false makes `serve` close it.
bool FakeServer::run_reply(Conn& conn, const Reply& reply, bool head_only) {
    if (reply.hang_up) return false;
    // Looks for the file every 20 ms, waiting through `linger` so that a client going away or a
    // stop ends the hold.
    while (!reply.hold_until.empty() && !std::filesystem::exists(reply.hold_until)) {
        if (!linger(conn.fd, 20ms)) return false;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    switch (reply.framing) {
        case Reply::Framing::Length: {
            // Sums every write, including those after a Drop or Stall. Writes of 5 bytes on both
            // sides of a Drop announce 10 and send 5, which the client sees as a cut body.
            std::size_t total = 0;
            for (const Step& step : reply.body) total += step.bytes.size();
            head += "Content-Length: " + std::to_string(total) + "\r\n";
            break;
        }
        case Reply::Framing::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case Reply::Framing::Close:
            head += "Connection: close\r\n";
            break;
    }
    head += "\r\n";
    if (!conn.send_all(head)) return false;
    if (head_only) return true;
    std::size_t sent = 0;
    for (const Step& step : reply.body) {
        switch (step.kind) {
            case Step::Kind::Write: {
                // An empty chunk has size 0, which marks the end of a chunked body, so sending one
                // would end the stream early.
                if (step.bytes.empty()) break;
                bool ok;
                if (reply.framing == Reply::Framing::Chunked) {
                    char size[32];
                    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
                    std::snprintf(size, sizeof size, "%zx\r\n", step.bytes.size());
                    ok = conn.send_all(size + step.bytes + "\r\n");
                } else {
                    ok = conn.send_all(step.bytes);
                }
                if (!ok) return false;
                // Counts body bytes without the chunk framing and starts at 0 for each reply:
                // writes of 5 and 7 bytes are recorded with ends 5 and 12.
                sent += step.bytes.size();
                std::lock_guard lock(mutex_);
                written_.push_back({sent, std::chrono::steady_clock::now()});
                break;
            }
            case Step::Kind::Wait:
                if (!linger(conn.fd, step.wait)) return false;
                break;
            case Step::Kind::Stall:
                linger(conn.fd, std::chrono::milliseconds::max());
                return false;
            case Step::Kind::Drop:
                return false;
        }
    }
    // Reached only when every step ran through, so a dropped or stalled chunked body stays without
    // its end mark.
    if (reply.framing == Reply::Framing::Chunked && !conn.send_all("0\r\n\r\n")) return false;
    // With Close framing the end of the connection is the only sign that the body is complete.
    return reply.framing != Reply::Framing::Close;
}

}  // namespace agent_test
