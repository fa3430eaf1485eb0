/*
 * Stands between libgit2 and the program for a run: it reports progress, answers sign-in requests
 * and turns a failure into something the user can be told. libgit2 calls the lambdas made by
 * callbacks(), which lead to tell, said and sign_in. These leave their findings on the Wire, such
 * as stopped, refused_, asked, elsewhere and kept, and failed reads them afterwards to choose the
 * outcome. A credential goes out only when the asking url matches the Origin built from the
 * remote's address.
 */
#include "ostrel_git/net/wire.hpp"

#include <string.h>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/net/transport.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/address.hpp"

namespace ostrel_git::net {

namespace wire_cpp {

using Time = std::chrono::steady_clock::time_point;

class Steady final : public Clock {
  public:
    Time now() const override { return std::chrono::steady_clock::now(); }
};

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 text, stay as
// they are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Whether `rest` begins with one of the host forms, followed by its end, "/", "?" or "#".
bool begins_with_host(std::string_view rest, const std::vector<std::string>& hosts) {
    // The character after the form decides: with the form "host", "host/x" matches while
    // "hostess/x" does not. A ":" is no end either, so a url with a port matches only through a
    // form that has that port.
    for (const std::string& h : hosts) {
        if (rest.size() < h.size() || !same_text(rest.substr(0, h.size()), h)) continue;
        if (rest.size() == h.size()) return true;
        const char next = rest[h.size()];
        if (next == '/' || next == '?' || next == '#') return true;
    }
    return false;
}

// Decides whether a sign-in may be given to `url`. Scheme and host are compared without regard to
// case, the user exactly. An origin without a user takes only a url without one; an origin with a
// user needs both libgit2's user and the userinfo written in the url to agree.
bool same_origin(const Origin& origin, std::string_view url, const char* user_from_url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || !same_text(url.substr(0, sep), origin.scheme)) return false;
    const std::string_view rest = url.substr(sep + 3);
    const bool no_user = user_from_url == nullptr || *user_from_url == '\0';
    if (!origin.user) return no_user && begins_with_host(rest, origin.hosts);
    if (no_user || *origin.user != user_from_url) return false;
    // The userinfo is compared whole from the start instead of being cut at the first "@", so a
    // password that itself contains an "@" still matches.
    for (const Secret& users : origin.users) {
        const std::string_view u = users.view();
        if (rest.size() > u.size() && rest.substr(0, u.size()) == u && rest[u.size()] == '@' &&
            begins_with_host(rest.substr(u.size() + 1), origin.hosts))
            return true;
    }
    return false;
}

// The sentence with every "{}" replaced by `value` (not `fill`: a "{}" in the value stays as it is).
std::string with(std::string_view sentence, std::string_view value) {
    // The sentence is translated before the value goes in, so the lookup sees the fixed text with
    // its "{}".
    const std::string_view t = ostrel_core::i18n::tr(sentence);
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        if (t.substr(i, 2) == "{}") {
            out += value;
            i += 2;
        } else {
            out += t[i++];
        }
    }
    return out;
}

Problem message(std::string text) {
    return Problem{Problem::Message{std::move(text)}};
}

}  // namespace wire_cpp

// Built on first use and shared by all callers, so the reference outlives any single run.
const Clock& steady() {
    static const wire_cpp::Steady clock;
    return clock;
}

// Collects the spellings under which libgit2 may name this remote later, for same_origin to
// compare with. Gives nothing when the address has no parts or no site, and sign_in then refuses a
// request for want of an origin.
std::optional<Origin> Origin::of(std::string_view address) {
    const auto parts = repo::address(address);
    const auto site = repo::site(address);
    if (!parts || !site) return std::nullopt;
    Origin o;
    o.site = *site;
    o.scheme = std::string(parts->scheme);
    const bool http = wire_cpp::same_text(parts->scheme, "http");
    // The default port is added as a form of its own, so a url that spells out ":443" matches an
    // address that leaves it out, and the other way round.
    o.hosts = {std::string(parts->host_port), *site, *site + (http ? ":80" : ":443")};
    // Adds each bracketed IPv6 host without its brackets: "[::1]:443" also becomes "::1:443". The
    // count is taken before the loop because the loop appends to the same vector, and `h` is a
    // copy because appending may move the elements.
    for (std::size_t i = 0, n = o.hosts.size(); i < n; ++i) {
        std::string h = o.hosts[i];
        if (!h.starts_with('[')) continue;
        h.erase(0, 1);
        if (const std::size_t close = h.find(']'); close != std::string::npos) h.erase(close, 1);
        o.hosts.push_back(std::move(h));
    }
    if (parts->userinfo) {
        const std::string_view info = *parts->userinfo;
        const std::size_t colon = info.find(':');
        // Without a colon `colon` is npos, and the whole userinfo is taken as the user.
        const std::string user(meant(info.substr(0, colon)).second);
        // The userinfo as written comes first, then the form rebuilt from its decoded password or,
        // without a password, the user alone; same_origin accepts either.
        o.users.emplace_back(info);
        if (colon == std::string_view::npos) {
            o.users.emplace_back(user);
        } else {
            const Secret password = decoded(info.substr(colon + 1));
            // Sized in full at once, so it never grows: a reallocation would leave a copy of the
            // password behind that the wipe does not reach. User "ab" and password "cde" take 2 +
            // 1 + 3 = 6 chars.
            std::vector<char> both(user.size() + 1 + password.size());  // wiped below
            std::copy(user.begin(), user.end(), both.begin());
            both[user.size()] = ':';
            std::copy(password.view().begin(), password.view().end(), both.begin() + user.size() + 1);
            o.users.emplace_back(std::string_view(both.data(), both.size()));
            ::explicit_bzero(both.data(), both.size());
        }
        o.user = user;
    }
    return o;
}

// Copies libgit2's last error, which is kept per thread and replaced by later failures: call it on
// the thread that failed, before anything else uses libgit2. Without an error text, code -1 gives
// "git failed (-1)".
Fault fault_of(int code) {
    const git_error* e = git_error_last();
    Fault f{code, e != nullptr ? e->klass : GIT_ERROR_NONE,
            e != nullptr && e->message != nullptr ? e->message : "git failed (" + std::to_string(code) + ")"};
    while (!f.message.empty() && (f.message.back() == '\n' || f.message.back() == ' ')) f.message.pop_back();
    return f;
}

Wire::Wire(ostrel_core::paths::Path root, const std::atomic<bool>& cancel, const Clock& clock, Report report,
           Signs signs, bool planning)
    : root(std::move(root)),
      cancel(cancel),
      clock(clock),
      report(std::move(report)),
      signs(std::move(signs)),
      planning(planning) {}

// Merges the fields that are set into the running progress, so a text from the server keeps the
// counts beside it. Returns false once a cancel is asked for, also when the pack has begun to
// leave; said is what weighs that.
bool Wire::tell(const Update& update) {
    if (update.done) progress.done = *update.done;
    if (update.total) progress.total = *update.total;
    if (update.bytes) progress.bytes = *update.bytes;
    if (update.said) progress.said = *update.said;
    // The first report after the pack began to leave goes out at once: it says that a cancel comes late.
    const bool news = sent && !progress.sending;
    progress.sending = sent;
    const auto now = clock.now();
    // A report held back here is not sent later by itself, but its values stay in `progress` and
    // go out with the next one.
    if (news || !last_sent || now - *last_sent >= every) {
        last_sent = now;
        if (report) report(progress);
    }
    return !cancel.load();
}

// Takes a piece of the server's progress text and keeps its last line that is not blank. Servers
// redraw a line with "\r", so that ends a line too: "50%\r100%\n" leaves "100%".
bool Wire::said(std::string_view bytes) {
    const std::string text = ostrel_core::text::lossy(bytes);
    std::optional<std::string> last;
    std::size_t start = 0;
    // `<=` lets an empty text or the end of the text make one last, empty pass; `start` then lies
    // past the size and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view part =
            ostrel_core::text::trim(std::string_view(text).substr(start, end - start));
        if (!part.empty()) last = std::string(part);
        start = end + 1;
    }
    Update update;
    if (last) update.said = clean(*last);
    // Called even when no line was found, so that a cancel is noticed on blank text too.
    const bool go_on = tell(update);
    // Once the pack is leaving, a cancel is ignored and `stopped` stays unset; otherwise failed
    // would report a push as cancelled that the remote may have taken.
    if (sent) return true;
    if (!go_on) stopped = true;
    return go_on;
}

// The way out of sign_in whenever it has no credential to offer. The flag lets failed tell this
// ending from a failure of the remote, since libgit2 hands back only a code and a text.
int Wire::refuse() {
    refused_ = true;
    git_error_set_str(GIT_ERROR_CALLBACK, std::string(kAsksToSignIn).c_str());
    return GIT_EUSER;
}

// Answers libgit2's request for a credential, which comes again when the remote turns the last one
// down. The origin is checked before any secret is looked up, so a redirect to another host gets
// none.
int Wire::sign_in(git_credential** out, const char* url_text, const char* user_from_url,
                  unsigned int allowed) {
    const std::string_view url = url_text != nullptr ? url_text : "";
    const bool no_user = user_from_url == nullptr || *user_from_url == '\0';
    if (!signs.origin || !wire_cpp::same_origin(*signs.origin, url, user_from_url)) {
        // The other site is named to the user only when the url carries no user in either form;
        // otherwise an older value is cleared, so that failed does not name a wrong site.
        const auto parts = repo::address(url);
        const bool no_at = parts && !parts->userinfo;
        if (const auto site = repo::site(url); site && no_user && no_at)
            elsewhere = *site;
        else
            elsewhere.reset();
        return refuse();
    }
    const Origin& origin = *signs.origin;
    asked = origin.site;
    // Ends the asking after three different pairs, or at once when the remote takes no user name
    // with password.
    if ((allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) == 0 || signs.tried.size() >= 3) return refuse();
    const std::string account = signs.own && signs.own->first == origin.site
                                    ? signs.own->second
                                    : repo::account_for(origin.site, std::nullopt);
    std::optional<Secret> secret;
    // A secret given for this run goes before the store; an empty one counts as absent and the
    // store is read.
    if (auto it = signs.secrets.find(account); it != signs.secrets.end() && !it->second.empty()) {
        secret = it->second;
    } else if (signs.store != nullptr) {
        // A store that cannot be used counts as having nothing kept: the user is asked to sign in.
        if (auto got = ostrel_core::secrets::read(*signs.store, account); got && *got)
            secret = std::move(**got);
    }
    if (!secret) return refuse();
    // A secret is the user, a line feed and the password: "ab\ncd" gives "ab" and "cd". Only the
    // first line feed splits, and a secret without one is refused.
    const std::size_t lf = secret->view().find('\n');
    if (lf == std::string_view::npos) return refuse();
    Pair pair{std::string(secret->view().substr(0, lf)), Secret(secret->view().substr(lf + 1))};
    for (const Pair& p : signs.tried) {
        if (p == pair) {
            // The same pair was handed over before and the remote asks again, so another try would
            // loop. `kept` travels on in the sign-in problem.
            kept = true;
            return refuse();
        }
    }
    // libgit2 copies both and wipes its copy when it frees the credential; ours is wiped here.
    std::vector<char> password(pair.password.view().begin(), pair.password.view().end());
    password.push_back('\0');
    const int rc = git_credential_userpass_plaintext_new(out, pair.user.c_str(), password.data());
    ::explicit_bzero(password.data(), password.size());
    // Hidden both as kept and decoded, as a later text may quote either. This comes before the
    // pair is moved away below.
    hidden.add(pair.password.view());
    hidden.add(decoded(pair.password.view()).view());
    signs.tried.push_back(std::move(pair));
    if (rc < 0) return rc;
    // Clears an earlier refusal, so that a failure after this is told as the remote's own.
    refused_ = false;
    return 0;
}

// Turns a failed run into a cancel or a problem. The first match wins, so the order matters:
// cancel, own refusal, held lock, push of unknown fate, rejected sign-in, certificate, broken
// connection, and last libgit2's own text.
std::variant<Outcome, Problem> Wire::failed(const Fault& fault, std::string_view address) {
    using wire_cpp::message;
    using wire_cpp::with;
    // Stands in when the run was not watched: the thread's record could then still hold what an
    // earlier run met.
    static const Record none;
    const Record& rec = watched_ ? record() : none;
    if (stopped || rec.kind == Record::Cancelled) {
        stopped = true;
        return Outcome::cancelled();
    }
    // A run that the wire's own refusal ended asked for a sign-in; any other failure is the remote's,
    // also after a sign-in was asked for and accepted.
    if (refused_) {
        if (elsewhere) {
            const std::string site = std::exchange(elsewhere, std::nullopt).value();
            const std::string named =
                site.empty() ? std::string(ostrel_core::i18n::tr("another address")) : with("“{}”", site);
            return message(
                with("The remote sends the app on to {}, which asks to sign in. A sign-in is given "
                     "only to the host it is kept for: where that address is the right one, set it "
                     "as the remote.",
                     named));
        }
        if (asked) return unsigned_at(std::exchange(asked, std::nullopt).value());
    }
    const bool broke = rec.kind == Record::TimedOut || rec.kind == Record::Broken;
    // A lock of git's that another program holds (a remote-tracking branch's, while the fetch writes it) is
    // no failure of the remote: it is named by its file.
    if (fault.code == GIT_ELOCKED || fault.message.find("failed to lock file '") != std::string::npos)
        return repo::told(lib::Error{GIT_ELOCKED, fault.message});
    const std::string cleaned = clean(broke ? rec.text : fault.message);
    // A push whose request never left (its connection broke before a byte of it was handed over) was not
    // taken: it is told as any other broken connection.
    if (sent && (!watched_ || rec.posted)) {
        // Without a watched record nothing shows whether the request left, so a sent push counts
        // as unsure then too. This goes before the tests below, which would tell it as a plain
        // failure.
        Problem unsure = message(
            with("The connection ended before the remote said whether it took the branch ({}). It may "
                 "have: fetch to see what the remote has.",
                 cleaned));
        unsure.unsure = true;
        return unsure;
    }
    if (fault.code == GIT_EAUTH) {
        const auto site = repo::site(address);
        return unsigned_at(site ? *site : repo::host(address));
    }
    // mbedTLS reports every failure under it (a time-out, a dropped connection) as an SSL error: only a
    // certificate that failed its check is one.
    if (fault.code == GIT_ECERTIFICATE)
        return message(
            with("The connection to the remote is not trusted: its certificate could not be verified "
                 "({}). Where your organisation signs its servers with a certificate authority of its "
                 "own, that one has to be known to this computer.",
                 cleaned));
    if (broke || fault.klass == GIT_ERROR_OS || fault.klass == GIT_ERROR_NET ||
        fault.klass == GIT_ERROR_HTTP || fault.klass == GIT_ERROR_SSL)
        return message(with("The remote could not be reached, or stopped answering ({}).", cleaned));
    return message(cleaned);
}

Problem Wire::unsigned_at(std::string_view site) const {
    return Problem{Problem::SignIn{std::string(site), kept}};
}

// The payload is this object's address, so the Wire must stay in place and alive as long as
// libgit2 may use the callbacks. The lambdas capture nothing, as they have to convert to C
// function pointers.
git_remote_callbacks Wire::callbacks() {
    git_remote_callbacks cb = GIT_REMOTE_CALLBACKS_INIT;
    cb.payload = this;
    cb.transport = transport;
    // Nothing may throw into libgit2: a failure inside a callback stops the run.
    cb.transfer_progress = [](const git_indexer_progress* p, void* payload) -> int {
        try {
            auto* wire = static_cast<Wire*>(payload);
            if (wire->tell(Update{p->received_objects, p->total_objects, p->received_bytes, std::nullopt}))
                return 0;
            wire->stopped = true;
            return GIT_EUSER;
        } catch (...) {
            // `stopped` is left alone here: an exception ends the run but is not reported as a
            // cancel by the user.
            return GIT_EUSER;
        }
    };
    cb.sideband_progress = [](const char* str, int len, void* payload) -> int {
        try {
            // The text comes with its length and is not read as a C string; a length of zero or
            // below gives an empty view.
            return static_cast<Wire*>(payload)->said(std::string_view(str, len > 0 ? len : 0)) ? 0
                                                                                               : GIT_EUSER;
        } catch (...) {
            return GIT_EUSER;
        }
    };
    cb.credentials = [](git_credential** out, const char* url, const char* user, unsigned int allowed,
                        void* payload) -> int {
        try {
            return static_cast<Wire*>(payload)->sign_in(out, url, user, allowed);
        } catch (...) {
            git_error_set_str(GIT_ERROR_CALLBACK, std::string(kAsksToSignIn).c_str());
            return GIT_EUSER;
        }
    };
    return cb;
}

}  // namespace ostrel_git::net
