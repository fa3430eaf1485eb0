#include "ostrel_git/net/push.hpp"

#include <algorithm>
#include <vector>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/packing.hpp"
#include "ostrel_git/net/proxy.hpp"
#include "ostrel_git/net/remote.hpp"
#include "ostrel_git/net/sent_pack.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/noted_refs.hpp"
#include "ostrel_git/repo/remote.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::net {

namespace push_cpp {

constexpr std::string_view kDetached =
    "No branch is checked out (a detached HEAD): there is no branch to push. Check out a branch with your "
    "git "
    "tool first.";
constexpr std::string_view kNoCommit = "The branch has no commit yet: there is nothing to push.";
constexpr std::string_view kOtherPushRemote =
    "This branch is set up to be pushed to the remote “{}”, another than the one it follows (“{}”). The app "
    "pushes to the remote it pulls from: push with your git tool.";
constexpr std::string_view kPushWay =
    "Git is set up to push in a way the app does not push (push.default = {}): push with your git tool.";
constexpr std::string_view kOtherName =
    "This branch follows “{}”, a branch of another name. Git pushes to such a branch only where it is told "
    "to "
    "(push.default = upstream), and so does the app: push with your git tool, or set that.";
constexpr std::string_view kOtherCommits =
    "The branch has other commits than when this push was asked for and allowed: nothing was sent. Ask again "
    "for what you want.";
constexpr std::string_view kNotTaken = "The remote did not take the branch ({}).";
constexpr std::string_view kDamagedPack =
    "A pack of the repository is damaged ({}): nothing was sent. git fsck tells more.";

// How much of the remote's messages a push keeps, and how many of their lines a refusal shows.
constexpr std::size_t kHeardMost = 64 * 1024;
constexpr std::size_t kLinesShown = 2;
constexpr std::size_t kLineMost = 160;

// A configuration value; none when unset, empty or unreadable.
std::optional<std::string> setting(git_config* config, const std::string& key) {
    lib::Buf buf;
    if (git_config_get_string_buf(&buf.buf, config, key.c_str()) < 0 || buf.buf.size == 0)
        return std::nullopt;
    return buf.text();
}

Problem as_problem(std::string text) {
    return Problem{Problem::Message{std::move(text)}};
}

// What the push's own callbacks keep; the wire's callbacks are called through it.
struct Pushing {
    Wire& wire;
    git_remote_callbacks inner;
    const std::optional<std::string>& commit;
    std::optional<std::string> message;
    std::optional<std::string> old;
    bool moved = false;
    // What the remote said during the push (its message lines, as a hook's output), kept up to a limit.
    std::string heard;
    // The push goes over http(s): its streams tell when its pack begins to leave. Another transport (a
    // folder) is sent from its negotiation on.
    bool streamed = false;
};

// The remote's own lines in what it said: each line as a terminal leaves it (the part after its last
// carriage return), trimmed, without git's progress counters; cleaned and made safe to show, the first
// two, each cut, then "…" when there were more. Empty when it said nothing else.
std::string remote_lines(const Wire& wire, std::string_view heard) {
    const std::string text = ostrel_core::text::lossy(heard);
    std::vector<std::string> lines;
    bool more = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos) line = line.substr(cr + 1);
        line = ostrel_core::text::trim(line);
        // "Resolving deltas: 100% (3/3), done."
        if (line.empty() || line.find("% (") != std::string_view::npos) continue;
        if (lines.size() == kLinesShown) {
            more = true;
            break;
        }
        lines.push_back(ostrel_core::git::at_most(ostrel_core::i18n::visible(wire.clean(line)), kLineMost));
    }
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : " / ") + line;
    if (more) out += " …";
    return out;
}

int stop_with(const char* text) {
    git_error_set_str(GIT_ERROR_CALLBACK, text);
    return GIT_EUSER;
}

int negotiated(Pushing& run, const git_push_update** updates, std::size_t count) {
    if (count > 0 && !git_oid_is_zero(&updates[0]->src)) run.old = lib::hex(updates[0]->src);
    if (run.commit) {
        for (std::size_t i = 0; i < count; ++i) {
            if (lib::hex(updates[i]->dst) != *run.commit) {
                run.moved = true;
                return stop_with("another commit");
            }
        }
    }
    if (!run.wire.tell(Update{})) {
        run.wire.stopped = true;
        return stop_with("given up");
    }
    // The pack is made next; over http(s) the run is sent only once it begins to leave (the streams mark
    // it).
    if (!run.streamed) run.wire.sent = true;
    return 0;
}

// A report of the packing, which comes before the pack leaves: a cancel stops the push there.
int packing(Pushing& run) {
    repo::hooks::reach(repo::hooks::At::Packing);
    if (run.wire.tell(Update{}) || run.wire.sent) return 0;
    run.wire.stopped = true;
    return stop_with("given up");
}

// The wire's callbacks with the push's own: libgit2 hands every callback one payload, this run's.
git_remote_callbacks callbacks_of(Pushing& run) {
    git_remote_callbacks cb = run.inner;
    cb.payload = &run;
    // Nothing may throw into libgit2: a failure inside a callback stops the run.
    cb.transfer_progress = [](const git_indexer_progress* p, void* payload) -> int {
        auto* r = static_cast<Pushing*>(payload);
        return r->inner.transfer_progress(p, r->inner.payload);
    };
    cb.sideband_progress = [](const char* str, int len, void* payload) -> int {
        auto* r = static_cast<Pushing*>(payload);
        try {
            const std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 0;
            r->heard.append(str, std::min(n, kHeardMost - std::min(kHeardMost, r->heard.size())));
        } catch (...) {
            return GIT_EUSER;
        }
        return r->inner.sideband_progress(str, len, r->inner.payload);
    };
    cb.credentials = [](git_credential** out, const char* url, const char* user, unsigned int allowed,
                        void* payload) -> int {
        auto* r = static_cast<Pushing*>(payload);
        return r->inner.credentials(out, url, user, allowed, r->inner.payload);
    };
    cb.push_update_reference = [](const char*, const char* status, void* payload) -> int {
        try {
            auto* r = static_cast<Pushing*>(payload);
            if (status != nullptr) r->message = r->wire.clean(status);
            return 0;
        } catch (...) {
            return GIT_EUSER;
        }
    };
    cb.push_transfer_progress = [](unsigned int current, unsigned int total, std::size_t bytes,
                                   void* payload) -> int {
        // A push that sends its own pack tells its own progress; libgit2's pack is empty.
        if (const OwnSend* own = own_send(); own != nullptr && own->plan) return 0;
        try {
            static_cast<Pushing*>(payload)->wire.tell(Update{current, total, bytes, std::nullopt});
            return 0;
        } catch (...) {
            return GIT_EUSER;
        }
    };
    cb.pack_progress = [](int /*stage*/, std::uint32_t /*current*/, std::uint32_t /*total*/,
                          void* payload) -> int {
        try {
            return packing(*static_cast<Pushing*>(payload));
        } catch (...) {
            return GIT_EUSER;
        }
    };
    cb.push_negotiation = [](const git_push_update** updates, std::size_t count, void* payload) -> int {
        try {
            return negotiated(*static_cast<Pushing*>(payload), updates, count);
        } catch (...) {
            return GIT_EUSER;
        }
    };
    return cb;
}

// The push's target by push.default: the branch it follows, its own name, or a refusal.
std::expected<std::string, Problem> target_of(git_config* config, const std::string& branch,
                                              const std::string& merge) {
    const std::string way = setting(config, "push.default").value_or("simple");
    if (way == "matching" || way == "nothing")
        return std::unexpected(as_problem(ostrel_core::git::with(kPushWay, ostrel_core::text::lossy(way))));
    if (way == "upstream" || way == "tracking") return merge;
    if (way == "current") return branch;
    if (merge == branch) return merge;
    return std::unexpected(
        as_problem(ostrel_core::git::with(kOtherName, ostrel_core::text::lossy(short_branch(merge)))));
}

}  // namespace push_cpp

Ended push(const ostrel_core::paths::Path& vault, Wire& wire) {
    using namespace push_cpp;
    std::expected<repo::Place, Problem> at = repo::place(vault);
    if (!at) return std::move(at.error());
    git_repository* repo = at->repo.get();
    const std::optional<std::string> branch = checked_out(repo);
    if (!branch) return repo::refused(kDetached);
    git_oid head_oid;
    if (int rc = git_reference_name_to_id(&head_oid, repo, branch->c_str()); rc < 0)
        return rc == GIT_ENOTFOUND ? repo::refused(kNoCommit) : repo::told(lib::last(rc));
    const std::string head = lib::hex(head_oid);
    std::expected<repo::Followed, Problem> followed = repo::follows(repo, *branch);
    if (!followed) return std::move(followed.error());
    const bool first = !*followed;
    const std::string name = first ? "origin" : (*followed)->first;
    const std::string merge = first ? *branch : (*followed)->second;

    std::string target;
    {
        git_config* raw = nullptr;
        if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0) return repo::told(lib::last(rc));
        const lib::Config config(raw);
        std::optional<std::string> push_remote =
            setting(config.get(), "branch." + std::string(short_branch(*branch)) + ".pushRemote");
        if (!push_remote) push_remote = setting(config.get(), "remote.pushDefault");
        if (push_remote && *push_remote != name)
            return as_problem(ostrel_core::i18n::fill(
                ostrel_core::i18n::tr(kOtherPushRemote),
                {ostrel_core::text::lossy(*push_remote), ostrel_core::text::lossy(name)}));
        std::expected<std::string, Problem> to = target_of(config.get(), *branch, merge);
        if (!to) return std::move(to.error());
        target = std::move(*to);
    }

    std::expected<Checked, Problem> checked = remote(repo, name, true, wire);
    if (!checked) return std::move(checked.error());
    if (std::optional<Problem> off = wire.bound(*branch, checked->address, target)) return std::move(*off);
    const std::optional<std::string> commit = wire.signs.expect ? wire.signs.expect->commit : std::nullopt;
    if (commit && *commit != head) return repo::refused(kOtherCommits);

    if (const int rc = limit_packing(repo); rc < 0) return repo::told(lib::last(rc));
    std::expected<lib::Remote, Problem> handle = unnamed(repo, *checked);
    if (!handle) return std::move(handle.error());
    const std::string scheme =
        ostrel_core::text::lower(std::string_view(checked->address).substr(0, checked->address.find("://")));
    const bool streamed = scheme == "http" || scheme == "https";
    Pushing run{wire, wire.callbacks(), commit, std::nullopt, std::nullopt, false, {}, streamed};
    git_push_options options = GIT_PUSH_OPTIONS_INIT;
    options.callbacks = callbacks_of(run);
    // Over http(s), what local packs hold is sent as they hold it (sent_pack.hpp).
    OwnSend own;
    own.repo = repo;
    own.tip = head_oid;
    own.progress = [&wire](unsigned current, unsigned total, std::size_t bytes) {
        wire.tell(Update{current, total, bytes, std::nullopt});
    };
    std::string proxy_url;
    options.proxy_opts = proxy(repo, name, proxy_url);
    std::string spec = *branch + ":" + target;
    char* specs[] = {spec.data()};
    const git_strarray refspecs{specs, 1};
    repo::hooks::reach(repo::hooks::At::BeforePush);
    {
        const Watch watch = wire.watch();
        const SendingOwn sending(streamed ? &own : nullptr);
        const int rc = git_remote_push(handle->get(), &refspecs, &options);
        if (run.moved) return repo::refused(kOtherCommits);
        if (own.damaged) return as_problem(ostrel_core::git::with(kDamagedPack, *own.damaged));
        if (rc < 0) {
            if (rc == GIT_ENONFASTFORWARD && !wire.stopped) return Rejected{};
            return ended_by(wire.failed(fault_of(rc), checked->address));
        }
    }
    if (run.message) {
        for (std::string_view refused : {"non-fast-forward", "fetch first", "not fast-forward"}) {
            if (run.message->find(refused) != std::string::npos) return Rejected{};
        }
        // The remote's reason, as its hook or its own checks said it, follows the refusal.
        const std::string reason = remote_lines(wire, run.heard);
        return as_problem(
            ostrel_core::git::with(kNotTaken, reason.empty() ? *run.message : *run.message + ": " + reason));
    }
    // What git does after a push: the remote-tracking branch of the target now holds the commit sent.
    std::optional<lib::Error> untracked;
    std::optional<Problem> unnoted;
    if (const std::optional<std::string> tracking = known_as(checked->remote, target)) {
        // A step of the app's own, its lock of the reference noted once held: a kill there leaves a lock
        // the next start knows for the push's.
        const repo::Marking marking(
            repo, repo::WorkUpdate{"", std::nullopt, "", repo::WorkUpdate::Kind::Refs, "push"});
        const repo::NotedRefs noted(repo);
        git_reference* moved = nullptr;
        if (marking.problem || noted.problem) {
            unnoted = marking.problem ? marking.problem : noted.problem;
        } else if (int rc =
                       git_reference_create(&moved, repo, tracking->c_str(), &head_oid, 1, "update by push");
                   rc == 0) {
            git_reference_free(moved);
        } else {
            untracked = lib::last(rc);
        }
    }
    bool follows = false;
    if (first) {
        // The branch is on the remote already: a failure to write what it follows loses only that.
        std::expected<bool, Problem> set = repo::follow(repo, *branch, name, target);
        follows = set.value_or(false);
    }
    // The remote had the branch already, but its remote-tracking branch here could not learn it: "nothing to
    // push" would contradict the branch shown ahead. Its lock, held by another program, is named instead.
    if (run.old == head && untracked && untracked->code == GIT_ELOCKED) return repo::told(*untracked);
    if (run.old == head && unnoted) return std::move(*unnoted);
    if (run.old == head) return NothingToPush{};
    // Pushed all the same: git's copy of the remote's branch still shows the branch ahead, and why is said.
    std::optional<std::string> why;
    if (untracked) why = repo::told(*untracked).text();
    if (unnoted) why = unnoted->text();
    return Pushed{name + "/" + std::string(short_branch(target)), follows, std::move(why)};
}

}  // namespace ostrel_git::net
