#include "ostrel_git/net/stream.hpp"

#include <git2.h>
#include <git2/sys/stream.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::net {

namespace stream_cpp {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Slices of waiting between two looks at the cancel flag.
constexpr milliseconds kSlice{100};

std::atomic<long long> connect_ms{30'000};
std::atomic<long long> io_ms{120'000};
std::atomic<std::uint64_t> made{0};

struct Hook {
    const std::atomic<bool>* cancel = nullptr;
    bool* sent = nullptr;
};
thread_local Hook hook;
thread_local Record rec;

struct Socket;
// This thread's last connection, and the one of its connections that the server was found to have closed
// while it was kept for the next request (none once libgit2 dropped it).
thread_local Socket* newest = nullptr;
thread_local Socket* found_closed = nullptr;

bool cancelled() {
    return hook.cancel != nullptr && hook.cancel->load() && (hook.sent == nullptr || !*hook.sent);
}

int fail(Record::Kind kind, std::string text) {
    // What was handed over before stays known: a request that left may have been taken, whatever ended
    // its connection afterwards.
    if (rec.kind == Record::None || kind == Record::Cancelled) rec = Record{kind, text, rec.posted};
    git_error_set_str(GIT_ERROR_NET, text.c_str());
    return -1;
}

enum class Waited { Ready, TimedOut, Cancelled, Failed };

// Waits until the socket is ready for `events`, at most `limit`, looking at the cancel flag every slice.
Waited wait_for(int fd, short events, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        if (cancelled()) return Waited::Cancelled;
        // Rounded up: a wait cut to whole milliseconds downwards would give up before the limit.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Waited::TimedOut;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (n > 0) return Waited::Ready;
        if (n < 0 && errno != EINTR) return Waited::Failed;
    }
}

struct Socket {
    git_stream parent;  // first, so that libgit2's pointer is ours
    std::string host;
    std::string port;
    int fd = -1;
    // The server closed it between two requests: what is written goes nowhere and a read fails, so that
    // libgit2 ends the request it began there and drops the connection without a byte having left.
    bool closed = false;
};

Socket* of(git_stream* s) {
    return reinterpret_cast<Socket*>(s);
}

// A text of ours about the connection, in the user's language: it is shown inside the failure's sentence.
std::string said(std::string_view text, std::initializer_list<std::string_view> values) {
    return ostrel_core::i18n::fill(ostrel_core::i18n::tr(text), values);
}

std::string reason(int err) {
    char buf[256];
    return ::strerror_r(err, buf, sizeof buf);
}

int socket_connect(git_stream* stream) {
    Socket* s = of(stream);
    const milliseconds limit{connect_ms.load()};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Name resolution is not bounded: getaddrinfo offers no way to stop it.
    if (int rc = ::getaddrinfo(s->host.c_str(), s->port.c_str(), &hints, &found); rc != 0)
        return fail(Record::Broken,
                    said("failed to resolve address for {}: {}", {s->host, ::gai_strerror(rc)}));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    std::string last(ostrel_core::i18n::tr("no address"));
    bool timed_out = false;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            last = reason(errno);
            continue;
        }
        int err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            switch (wait_for(fd, POLLOUT, limit)) {
                case Waited::Ready: {
                    socklen_t len = sizeof err;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
                    break;
                }
                case Waited::Cancelled:
                    ::close(fd);
                    return fail(Record::Cancelled, "the run was cancelled");
                case Waited::TimedOut:
                    timed_out = true;
                    err = ETIMEDOUT;
                    break;
                case Waited::Failed:
                    err = errno;
                    break;
            }
        }
        if (err == 0) {
            const int one = 1;
            // libgit2 writes a request's head and body apart: without this, each costs a delayed ACK.
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            s->fd = fd;
            newest = s;
            return 0;
        }
        ::close(fd);
        last = err == ETIMEDOUT && timed_out ? said("timed out after {} ms", {std::to_string(limit.count())})
                                             : reason(err);
    }
    return fail(timed_out ? Record::TimedOut : Record::Broken,
                said("failed to connect to {}: {}", {s->host, last}));
}

// One read (`reading`) or write: `move` tries it without blocking; while the socket is not ready, waits
// for it at most the limit, looking at the cancel flag.
template <class Move>
ssize_t transfer(Socket* s, bool reading, Move move) {
    const milliseconds limit{io_ms.load()};
    const auto broken = [&](int err) {
        return said(reading ? "could not read from {}: {}" : "could not write to {}: {}",
                    {s->host, reason(err)});
    };
    while (true) {
        if (cancelled()) return fail(Record::Cancelled, "the run was cancelled");
        const ssize_t n = move();
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(Record::Broken, broken(errno));
        switch (wait_for(s->fd, reading ? POLLIN : POLLOUT, limit)) {
            case Waited::Ready:
                break;
            case Waited::Cancelled:
                return fail(Record::Cancelled, "the run was cancelled");
            case Waited::TimedOut:
                return fail(Record::TimedOut,
                            said(reading ? "{} did not answer within {} ms" : "{} took no data within {} ms",
                                 {s->host, std::to_string(limit.count())}));
            case Waited::Failed:
                return fail(Record::Broken, broken(errno));
        }
    }
}

ssize_t socket_read(git_stream* stream, void* data, size_t len) {
    Socket* s = of(stream);
    if (s->closed) {
        git_error_set_str(GIT_ERROR_NET, ("the connection to " + s->host + " was closed").c_str());
        return -1;
    }
    return transfer(s, true, [&] { return ::recv(s->fd, data, len, 0); });
}

ssize_t socket_write(git_stream* stream, const char* data, size_t len, int /*flags*/) {
    Socket* s = of(stream);
    if (s->closed) return static_cast<ssize_t>(len);
    return transfer(s, false, [&] { return ::send(s->fd, data, len, MSG_NOSIGNAL); });
}

int socket_close(git_stream* stream) {
    Socket* s = of(stream);
    if (s->fd >= 0) ::close(s->fd);
    s->fd = -1;
    return 0;
}

void socket_free(git_stream* stream) {
    Socket* s = of(stream);
    if (newest == s) newest = nullptr;
    if (found_closed == s) found_closed = nullptr;
    socket_close(stream);
    delete s;
}

int socket_new(git_stream** out, const char* host, const char* port) {
    auto* s = new Socket{};
    s->parent.version = GIT_STREAM_VERSION;
    s->parent.encrypted = 0;
    // libgit2's http client sends CONNECT itself over a plain stream.
    s->parent.proxy_support = 0;
    s->parent.connect = socket_connect;
    s->parent.read = socket_read;
    s->parent.write = socket_write;
    s->parent.close = socket_close;
    s->parent.free = socket_free;
    s->host = host != nullptr ? host : "";
    s->port = port != nullptr ? port : "";
    made.fetch_add(1);
    *out = &s->parent;
    return 0;
}

// Whether the bytes begin with TLS records of which one is an alert. Bytes that are no TLS records (plain
// http) hold none.
bool tls_alert_in(const unsigned char* bytes, std::size_t n) {
    constexpr unsigned char kChangeCipher = 0x14, kAlert = 0x15, kHandshake = 0x16, kData = 0x17;
    for (std::size_t at = 0; at + 5 <= n;) {
        const unsigned char type = bytes[at];
        if (type == kAlert) return true;
        if (type != kChangeCipher && type != kHandshake && type != kData) return false;
        at += 5 + (static_cast<std::size_t>(bytes[at + 3]) << 8 | bytes[at + 4]);
    }
    return false;
}

}  // namespace stream_cpp

std::optional<std::string> limits() {
#if LIBGIT2_VER_MAJOR == 1 && LIBGIT2_VER_MINOR < 7
    static std::once_flag once;
    static std::optional<std::string> error;
    std::call_once(once, [] {
        static git_stream_registration reg{GIT_STREAM_VERSION, stream_cpp::socket_new, nullptr};
        if (const int rc = git_stream_register(GIT_STREAM_STANDARD, &reg); rc < 0)
            error = lib::last(rc).message;
    });
    if (error) return error;
    set_limits(Limits{});
    return std::nullopt;
#else
    // libgit2 keeps the limits itself from 1.7 on.
    const Limits l;
    if (const int rc =
            git_libgit2_opts(GIT_OPT_SET_SERVER_CONNECT_TIMEOUT, static_cast<int>(l.connect.count()));
        rc < 0)
        return lib::last(rc).message;
    if (const int rc = git_libgit2_opts(GIT_OPT_SET_SERVER_TIMEOUT, static_cast<int>(l.io.count())); rc < 0)
        return lib::last(rc).message;
    return std::nullopt;
#endif
}

void set_limits(Limits limits) {
    stream_cpp::connect_ms.store(limits.connect.count());
    stream_cpp::io_ms.store(limits.io.count());
}

Watch::Watch(const std::atomic<bool>& cancel, bool* sent) {
    stream_cpp::hook = {&cancel, sent};
    stream_cpp::rec = Record{};
    stream_cpp::newest = nullptr;
    stream_cpp::found_closed = nullptr;
}

Watch::~Watch() {
    stream_cpp::hook = {};
}

bool closed_by_server() {
    using namespace stream_cpp;
    if (newest == nullptr || newest->fd < 0 || newest->closed) return false;
    // Nothing is asked of a kept connection between two requests. What comes on it then is the rest of an
    // answer that libgit2 has not read yet (it reads it before the next request), or the server's closing
    // of the idle connection: a hang-up, or over TLS first its notice, a record of the alert type (TLS 1.2;
    // the hang-up follows once the notice is answered), maybe behind the rest of the answer.
    pollfd p{newest->fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0 || p.revents == 0) return false;
    if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
        unsigned char head[4096];
        const ssize_t n = ::recv(newest->fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
        if (n > 0 && !tls_alert_in(head, static_cast<std::size_t>(n))) return false;
    }
    newest->closed = true;
    found_closed = newest;
    return true;
}

bool holds_closed() {
    return stream_cpp::found_closed != nullptr;
}

void mark_posted() {
    stream_cpp::rec.posted = true;
}

bool pack_going() {
    using namespace stream_cpp;
    if (cancelled()) {
        fail(Record::Cancelled, "the run was cancelled");
        return false;
    }
    if (hook.sent != nullptr) *hook.sent = true;
    return true;
}

const Record& record() {
    return stream_cpp::rec;
}

std::uint64_t streams_made() {
    return stream_cpp::made.load();
}

}  // namespace ostrel_git::net
