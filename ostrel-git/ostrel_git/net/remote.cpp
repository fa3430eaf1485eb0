/*
 * Settles which remote a run talks to and refuses it before anything connects. A push calls
 * remote() first, which reads the configuration, checks address and rules, and resets the sign-in
 * state kept on the wire; then Wire::bound(), which compares the result with what was expected and
 * can end the run; and only then unnamed(), which makes the libgit2 handle. Once the remote has
 * taken the branch, known_as() applies the same fetch rules to find the remote-tracking branch to
 * move. Refusals travel back as a Problem that the caller returns as it is.
 */
#include "ostrel_git/net/remote.hpp"

#include <memory>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/address.hpp"

namespace ostrel_git::net {

namespace remote_cpp {

constexpr std::string_view kNoRemote =
    "No remote is set: there is nothing to fetch from or push to. Set one with “Git: Set remote…”.";
constexpr std::string_view kUnreadable =
    "The address of the remote cannot be read (it is no text git and the app agree on): set it anew with "
    "“Git: Set remote…”.";
constexpr std::string_view kOnlyHttps =
    "Only https:// addresses can be used as a remote in this version (SSH remotes are not supported yet).";
constexpr std::string_view kFetchRule =
    "The remote “{}” has a rule for fetching that the app does not follow ({}): one that leaves branches "
    "out, or names no place to fetch into. Fetch, pull and push with your git tool.";
constexpr std::string_view kOwnBranches =
    "The remote “{}” is set up to fetch into the repository's own branches ({}), which could move the branch "
    "that is checked out. The app does not fetch that way: fetch with your git tool.";
constexpr std::string_view kPushRules =
    "The remote “{}” has rules of its own for what is pushed to it (remote.{}.push or .mirror), which the "
    "app does not follow: push with your git tool.";
// Wire::bound picks between this text and the next by whether the expectation came from a plan.
constexpr std::string_view kOtherDestination =
    "The remote or the branch is another than when this was asked for and allowed: nothing was fetched or "
    "sent. Ask again for what you want.";
constexpr std::string_view kOtherSinceSignIn =
    "The remote or the branch is another than when you were asked to sign in: nothing was sent. The sign-in "
    "is kept; ask again for what you want.";

Problem message_of(std::string text) {
    return Problem{Problem::Message{std::move(text)}};
}

// Compares without regard to ASCII case and without the locale: 'F' (70) becomes 'f' (102), while
// bytes outside A to Z must be equal as they are.
bool same_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (low(a[i]) != low(b[i])) return false;
    }
    return true;
}

// Whether the address is one the app may talk to: https, a "file" address, or a folder path (a drive
// letter and a colon included); not another scheme, nor ssh's host:path.
bool reachable(std::string_view address) {
    if (repo::signed_in_at(address)) return true;
    if (const std::size_t sep = address.find("://"); sep != std::string_view::npos)
        return same_ascii(address.substr(0, sep), "file");
    // The search starts at index 2 to pass over a drive letter's colon, so "C:/x" finds none and
    // is a folder. "host:dir/x" has its colon at 4 before the slash at 8 and is refused; "./a:b"
    // has its colon after the slash and passes. With no slash at all, a colon found refuses the
    // address.
    const std::size_t colon = address.find(':', 2);
    return colon == std::string_view::npos || colon > address.find('/');
}

// The refusal of a fetch rule of `remote`, or none when the rule is one the app follows.
std::optional<Problem> fetch_rule(const std::string& remote, const std::string& rule) {
    std::string_view spec = rule;
    // The force sign is taken off first, so that the tests below see the rule itself; the message
    // still shows the rule as written.
    if (spec.starts_with('+')) spec.remove_prefix(1);
    const std::string name = ostrel_core::text::lossy(remote);
    const std::string shown = ostrel_core::text::lossy(rule);
    const std::size_t colon = spec.find(':');
    if (spec.empty() || colon == std::string_view::npos || spec.starts_with('^'))
        return message_of(ostrel_core::i18n::fill(ostrel_core::i18n::tr(kFetchRule), {name, shown}));
    const std::string_view into = spec.substr(colon + 1);
    if (into.empty() || into.starts_with("refs/remotes/" + remote + "/") || into.starts_with("refs/tags/"))
        return std::nullopt;
    return message_of(ostrel_core::i18n::fill(ostrel_core::i18n::tr(kOwnBranches), {name, shown}));
}

// The offered pair of a password written in the address: decoded user name and password.
std::optional<Pair> written_pair(std::string_view address) {
    const auto parts = repo::address(address);
    if (!parts || !parts->userinfo) return std::nullopt;
    const std::string_view info = *parts->userinfo;
    // Split at the first colon and before decoding: "ann:x:y" gives the password "x:y", and a user
    // name without a colon gives no pair.
    const std::size_t colon = info.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Pair{meant(info.substr(0, colon)).second, decoded(info.substr(colon + 1))};
}

}  // namespace remote_cpp

std::expected<Checked, Problem> remote(git_repository* repo, const std::string& name, bool for_push,
                                       Wire& wire) {
    using namespace remote_cpp;
    git_config* raw = nullptr;
    if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0)
        return std::unexpected(repo::told(lib::last(rc)));
    const lib::Config config(raw);
    std::optional<repo::Configured> found = repo::configured(config.get(), name);
    if (!found) return std::unexpected(repo::refused(kNoRemote));
    // A reference into `found`, which is moved from below: the address has to be copied out before
    // that.
    const std::string& given = for_push && found->push_url ? *found->push_url : found->url;
    if (!ostrel_core::text::is_valid_utf8(given) || ostrel_core::text::trim(given).empty())
        return std::unexpected(repo::refused(kUnreadable));
    std::string address(ostrel_core::text::trim(given));
    std::string connect = address;
    // Null for a bare repository, where a relative path stays as it is.
    const char* work = git_repository_workdir(repo);
    if (address.find("://") == std::string::npos && !address.starts_with('/') && work != nullptr)
        connect = std::string(work) + address;
    Checked out{std::move(*found), std::move(address), std::move(connect)};
    // The configured address is tested, not `connect`: "host:path" behind a work tree's path would
    // have a slash before its colon and pass for a folder.
    if (!reachable(out.address)) return std::unexpected(repo::refused(kOnlyHttps));
    // Checked for a push as well: it later overwrites by force the reference these rules map its
    // target to, which must not be a local branch.
    for (const std::string& rule : out.remote.fetch) {
        if (std::optional<Problem> refusal = fetch_rule(name, rule))
            return std::unexpected(std::move(*refusal));
    }
    if (for_push && (out.remote.mirror || !out.remote.push.empty())) {
        const std::string shown = ostrel_core::text::lossy(name);
        return std::unexpected(message_of(ostrel_core::git::with(kPushRules, shown)));
    }
    // The wire changes only after every check here has passed, and what an earlier remote left is
    // cleared. A plain folder path gets no origin.
    wire.hidden = Hidden::of_address(out.address);
    wire.signs.origin.reset();
    wire.signs.tried.clear();
    if (out.address.find("://") != std::string::npos) wire.signs.origin = Origin::of(out.address);
    if (std::optional<Pair> pair = written_pair(out.address)) wire.signs.tried.push_back(std::move(*pair));
    return out;
}

std::expected<lib::Remote, Problem> unnamed(git_repository* repo, const Checked& checked) {
    git_remote_create_options create = GIT_REMOTE_CREATE_OPTIONS_INIT;
    create.repository = repo;
    // Without the first flag libgit2 could rewrite the address by url.<base>.insteadOf, after it
    // was checked.
    create.flags = GIT_REMOTE_CREATE_SKIP_INSTEADOF | GIT_REMOTE_CREATE_SKIP_DEFAULT_FETCHSPEC;
    git_remote* raw = nullptr;
    if (int rc = git_remote_create_with_opts(&raw, checked.connect.c_str(), &create); rc < 0)
        return std::unexpected(repo::told(lib::last(rc)));
    return lib::Remote(raw);
}

// The result points into the argument's text and must not outlive it. A name outside refs/heads/
// comes back whole.
std::string_view short_branch(std::string_view branch) {
    constexpr std::string_view heads = "refs/heads/";
    if (branch.starts_with(heads)) branch.remove_prefix(heads.size());
    return branch;
}

std::optional<std::string> known_as(const repo::Configured& remote, std::string_view merge) {
    lib::init();
    const std::string branch(merge);
    for (const std::string& rule : remote.fetch) {
        if (rule.empty() || rule.starts_with('^') || rule.find(':') == std::string::npos) continue;
        git_refspec* raw = nullptr;
        if (git_refspec_parse(&raw, rule.c_str(), 1) < 0) continue;
        const std::unique_ptr<git_refspec, decltype(&git_refspec_free)> spec(raw, &git_refspec_free);
        if (!git_refspec_src_matches(spec.get(), branch.c_str())) continue;
        lib::Buf out;
        if (git_refspec_transform(&out.buf, spec.get(), branch.c_str()) < 0) continue;
        std::string name = out.text();
        if (ostrel_core::text::is_valid_utf8(name)) return name;
    }
    return std::nullopt;
}

// Callers stop on any Problem returned, so this must run before the handle is made.
std::optional<Problem> Wire::bound(const std::string& source, std::string_view address,
                                   const std::string& target) {
    using namespace remote_cpp;
    Destination here{source, repo::shown(address), target, address_hash(address)};
    if (signs.expect) {
        const Expect& want = *signs.expect;
        if (want.address_hash != here.address_hash || want.source != here.source ||
            want.shown != here.shown || want.target != here.target)
            return repo::refused(want.planned ? kOtherDestination : kOtherSinceSignIn);
        if (want.standing) {
            std::expected<ostrel_core::git::Standing, Problem> now = repo::standing(root);
            // With the expected head put in, a changed commit alone is no difference here, and the
            // push refuses it with its own text.
            if (!now) return std::move(now.error());
            // The push checks its commit itself, against the one expected.
            if (want.commit) now->head = want.standing->head;
            // A difference alone does not refuse: the run goes on when repo::stands finds no
            // problem in it.
            if (*now != *want.standing) {
                if (std::optional<Problem> moved = repo::stands(root, want.standing)) return moved;
            }
        }
    }
    // Recorded only once everything matched, and before the planning stop, so that a plan has it
    // too. The empty message ends a planning run without connecting.
    signs.destination = std::move(here);
    if (planning) return remote_cpp::message_of("");
    return std::nullopt;
}

}  // namespace ostrel_git::net
