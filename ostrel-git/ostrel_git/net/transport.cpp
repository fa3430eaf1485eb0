#include "ostrel_git/net/transport.hpp"

#include <git2/sys/transport.h>

#include <new>
#include <string>
#include <string_view>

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

int stream_read(git_smart_subtransport_stream* stream, char* buffer, size_t size, size_t* got) {
    Stream* s = of(stream);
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

int stream_write(git_smart_subtransport_stream* stream, const char* buffer, size_t len) {
    Stream* s = of(stream);
    if (s->begun) {
        if (!let_go(s)) return -1;
        const int rc = s->inner->write(s->inner, buffer, len);
        if (rc == 0) mark_posted();
        return rc;
    }
    // A POST sends its request with its first write.
    s->begun = true;
    repo::hooks::reach(repo::hooks::At::BeforeRequest);
    const bool closed = closed_by_server();
    int rc = s->inner->write(s->inner, buffer, len);
    if (closed && holds_closed()) {
        if (const int renewed = renew(s); renewed < 0) return renewed;
        rc = s->inner->write(s->inner, buffer, len);
    }
    if (rc == 0) mark_posted();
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
