#include "ostrel_git/net/transport.hpp"

#include <git2/sys/transport.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_git/net/sent_pack.hpp"
#include "ostrel_git/net/stream.hpp"
#include "ostrel_git/repo/hooks.hpp"

namespace ostrel_git::net {

namespace transport_cpp {

// libgit2's http subtransport, wrapped.
struct Sub {
    git_smart_subtransport parent;  // first, so that libgit2's pointer is ours
    git_smart_subtransport* inner = nullptr;
};

// One request's stream, wrapped: the first use of it (a GET's first read, a POST's first write) looks
// whether the server closed the kept connection, and when the request went into such a connection it is
// made again on a new stream of the same kind, which connects anew.
struct Stream {
    git_smart_subtransport_stream parent;
    Sub* sub = nullptr;
    git_smart_subtransport_stream* inner = nullptr;
    std::string url;
    git_smart_service_t action{};
    bool begun = false;
    // A push's pack (or the end of its request) was let go: the run may no longer be cancelled.
    bool let_go = false;
    // A push's advertisement read whole (and what of it is handed on), and whether the push's own pack
    // was sent.
    bool held_read = false;
    std::string held;
    std::size_t held_at = 0;
    bool own_sent = false;
};

Stream* of(git_smart_subtransport_stream* s) {
    return reinterpret_cast<Stream*>(s);
}

// Ends the request that went into the closed connection (the reading of its answer fails there, which
// makes libgit2 drop the connection) and puts a new stream in place of the old one.
int renew(Stream* s) {
    char byte = 0;
    std::size_t got = 0;
    (void)s->inner->read(s->inner, &byte, 1, &got);
    s->inner->free(s->inner);
    s->inner = nullptr;
    git_error_clear();
    git_smart_subtransport_stream* fresh = nullptr;
    if (const int rc = s->sub->inner->action(&fresh, s->sub->inner, s->url.c_str(), s->action); rc < 0)
        return rc;
    s->inner = fresh;
    return 0;
}

// A push's request is its commands, then its pack (when one is needed); the pack is packed while the
// commands wait. Until the pack's first bytes leave (or the read that ends a request without one), a
// cancel ends the push and the remote takes nothing: it never receives a whole request.
bool let_go(Stream* s) {
    if (s->action != GIT_SERVICE_RECEIVEPACK || s->let_go) return true;
    s->let_go = true;
    return pack_going();
}

int read_inner(Stream* s, char* buffer, size_t size, size_t* got) {
    if (s->begun && !let_go(s)) return -1;
    if (s->begun || s->action == GIT_SERVICE_UPLOADPACK || s->action == GIT_SERVICE_RECEIVEPACK)
        return s->inner->read(s->inner, buffer, size, got);
    // A GET sends its request in its first read.
    s->begun = true;
    const bool closed = closed_by_server();
    int rc = s->inner->read(s->inner, buffer, size, got);
    if (closed && holds_closed()) {
        if (const int renewed = renew(s); renewed < 0) return renewed;
        rc = s->inner->read(s->inner, buffer, size, got);
    }
    return rc;
}

// The advertisement of a push that may send its own pack, read whole and handed on as sent_pack.hpp's
// take_over makes it.
int take_advertisement(Stream* s, OwnSend& own) {
    std::string said;
    char buf[16384];
    for (std::size_t got = 1; got > 0;) {
        if (const int rc = read_inner(s, buf, sizeof buf, &got); rc < 0) return rc;
        said.append(buf, got);
    }
    std::expected<std::optional<std::string>, std::string> taken = take_over(own, said);
    if (!taken) {
        own.damaged = taken.error();
        git_error_set_str(GIT_ERROR_NET, "a damaged pack");
        return -1;
    }
    s->held = *taken ? std::move(**taken) : std::move(said);
    return 0;
}

int stream_read(git_smart_subtransport_stream* stream, char* buffer, size_t size, size_t* got) {
    Stream* s = of(stream);
    if (OwnSend* own = own_send();
        own != nullptr && s->action == GIT_SERVICE_RECEIVEPACK_LS && !s->held_read) {
        s->held_read = true;
        if (const int rc = take_advertisement(s, *own); rc < 0) return rc;
    }
    if (s->held_read) {
        *got = std::min(size, s->held.size() - s->held_at);
        std::memcpy(buffer, s->held.data() + s->held_at, *got);
        s->held_at += *got;
        return 0;
    }
    return read_inner(s, buffer, size, got);
}

// A push that sends its own pack (sent_pack.hpp): right after its commands, its pack leaves; what
// libgit2 writes after them (its own pack, empty) goes nowhere.
int send_own(Stream* s, OwnSend* own) {
    // Its packing, as libgit2's is reported: the pack has not begun to leave.
    repo::hooks::reach(repo::hooks::At::Packing);
    if (!let_go(s)) return -1;
    s->own_sent = true;
    return write_pack(
        *own->plan,
        [s](const char* data, std::size_t n) {
            const int written = s->inner->write(s->inner, data, n);
            if (written == 0) mark_posted();
            return written;
        },
        own->progress);
}

int stream_write(git_smart_subtransport_stream* stream, const char* buffer, size_t len) {
    Stream* s = of(stream);
    if (s->own_sent) return 0;
    if (s->begun) {
        if (!let_go(s)) return -1;
        const int rc = s->inner->write(s->inner, buffer, len);
        if (rc == 0) mark_posted();
        return rc;
    }
    // A POST sends its request with its first write.
    s->begun = true;
    repo::hooks::reach(repo::hooks::At::BeforeRequest);
    // A push that sends its own pack lets only its commands go here.
    OwnSend* own = s->action == GIT_SERVICE_RECEIVEPACK ? own_send() : nullptr;
    std::optional<std::size_t> commands =
        own != nullptr && own->plan ? commands_end(std::string_view(buffer, len)) : std::nullopt;
    if (commands) len = *commands;
    const bool closed = closed_by_server();
    int rc = s->inner->write(s->inner, buffer, len);
    if (closed && holds_closed()) {
        if (const int renewed = renew(s); renewed < 0) return renewed;
        rc = s->inner->write(s->inner, buffer, len);
    }
    if (rc == 0) mark_posted();
    if (rc == 0 && commands) return send_own(s, own);
    return rc;
}

void stream_free(git_smart_subtransport_stream* stream) {
    Stream* s = of(stream);
    if (s->inner != nullptr) s->inner->free(s->inner);
    delete s;
}

int sub_action(git_smart_subtransport_stream** out, git_smart_subtransport* transport, const char* url,
               git_smart_service_t action) {
    Sub* sub = reinterpret_cast<Sub*>(transport);
    git_smart_subtransport_stream* inner = nullptr;
    if (const int rc = sub->inner->action(&inner, sub->inner, url, action); rc < 0) return rc;
    auto* s = new (std::nothrow) Stream{};
    if (s == nullptr) {
        inner->free(inner);
        git_error_set_oom();
        return -1;
    }
    s->parent.subtransport = transport;
    s->parent.read = stream_read;
    s->parent.write = stream_write;
    s->parent.free = stream_free;
    s->sub = sub;
    s->inner = inner;
    s->url = url != nullptr ? url : "";
    s->action = action;
    *out = &s->parent;
    return 0;
}

int sub_close(git_smart_subtransport* transport) {
    Sub* sub = reinterpret_cast<Sub*>(transport);
    return sub->inner->close(sub->inner);
}

void sub_free(git_smart_subtransport* transport) {
    Sub* sub = reinterpret_cast<Sub*>(transport);
    sub->inner->free(sub->inner);
    delete sub;
}

int make_sub(git_smart_subtransport** out, git_transport* owner, void* /*param*/) {
    git_smart_subtransport* inner = nullptr;
    if (const int rc = git_smart_subtransport_http(&inner, owner, nullptr); rc < 0) return rc;
    auto* sub = new (std::nothrow) Sub{};
    if (sub == nullptr) {
        inner->free(inner);
        git_error_set_oom();
        return -1;
    }
    sub->parent.action = sub_action;
    sub->parent.close = sub_close;
    sub->parent.free = sub_free;
    sub->inner = inner;
    *out = &sub->parent;
    return 0;
}

bool over_http(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return false;
    std::string scheme(url.substr(0, sep));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https";
}

}  // namespace transport_cpp

int transport(git_transport** out, git_remote* owner, void* /*payload*/) {
    using namespace transport_cpp;
    const char* push_url = git_remote_pushurl(owner);
    const char* url = push_url != nullptr ? push_url : git_remote_url(owner);
    // Nothing made: libgit2 picks its own transport by the address.
    if (url == nullptr || !over_http(url)) return 0;
    // Stateless, as libgit2's own http transport: every request stands alone.
    static git_smart_subtransport_definition http{make_sub, 1, nullptr};
    return git_transport_smart(out, owner, &http);
}

}  // namespace ostrel_git::net
