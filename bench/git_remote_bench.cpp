// Fetch and push over https through the transport, against the tests' https remote (lighttpd with git
// http-backend and basic auth, ostrel-git/tests/with-remote.sh, which this program starts around itself):
// a fetch with nothing new (target: <= 0.5x `git fetch`, the whole process), a fetch that brings one commit
// (<= 1x `git fetch`) and a push of one commit (<= 1x `git push`). Medians of ten warm runs each.
#include <git2.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "ostrel_git/init.hpp"
#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/net/proxy.hpp"
#include "ostrel_git/net/wire.hpp"
#include "ostrel_git/repo/address.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace net = ostrel_git::net;
using Clock = std::chrono::steady_clock;

// An unset variable and an empty one both come back as an empty string.
std::string env_text(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? v : "";
}

// A fetch (or a push) of `spec` through a run's wire, as a remote run makes it; libgit2's return value.
int remote_run(const std::string& repo_dir, const std::string& url, const std::string& kept, const char* spec,
               bool push) {
    // The wrappers are locals, so they are destroyed in reverse order: the remote goes before the
    // repository it was made on, also on an early return.
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, repo_dir.c_str()) < 0) return -1;
    const ostrel_git::lib::Repository repo(raw);
    net::Signs signs;
    signs.origin = net::Origin::of(url);
    // The origin is dereferenced unchecked, so `url` must be one that `Origin::of` accepts. The
    // secret is one string, the user name and the password with a newline between them.
    signs.secrets.emplace(ostrel_git::repo::account_for(signs.origin->site, std::nullopt), net::Secret(kept));
    std::atomic<bool> cancel{false};
    net::Wire wire(ostrel_core::paths::Path(repo_dir), cancel, net::steady(), nullptr, std::move(signs));
    git_remote_create_options create = GIT_REMOTE_CREATE_OPTIONS_INIT;
    create.repository = repo.get();
    // With no name given the remote lives in memory only and the repository's config stays as it
    // is. The flags keep url.insteadOf rules from rewriting the address and leave out the default
    // refspec, so only `spec` is transferred.
    create.flags = GIT_REMOTE_CREATE_SKIP_INSTEADOF | GIT_REMOTE_CREATE_SKIP_DEFAULT_FETCHSPEC;
    git_remote* remote_raw = nullptr;
    if (git_remote_create_with_opts(&remote_raw, url.c_str(), &create) < 0) return -1;
    const ostrel_git::lib::Remote remote(remote_raw);
    // git_strarray wants writable char pointers, hence the copy. It has to outlive the transfer,
    // as `specs` points into it.
    std::string spec_text = spec;
    char* specs[] = {spec_text.data()};
    const git_strarray refspecs{specs, 1};
    std::string proxy_url;
    const git_proxy_options proxy = net::proxy(repo.get(), "origin", proxy_url);
    // Held in a named local so that it lasts until the transfer returns; a discarded result would
    // end at once.
    const auto watch = wire.watch();
    if (push) {
        git_push_options options = GIT_PUSH_OPTIONS_INIT;
        options.callbacks = wire.callbacks();
        options.proxy_opts = proxy;
        return git_remote_push(remote.get(), &refspecs, &options);
    }
    git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
    options.callbacks = wire.callbacks();
    options.proxy_opts = proxy;
    return git_remote_fetch(remote.get(), &refspecs, &options, nullptr);
}

// The median of ten timed calls of `timed`, each after an untimed `before`, after one warm-up round.
double median_after(const std::function<void()>& before, const std::function<void()>& timed) {
    // Eleven slots for ten figures: the first holds the warm-up round and is left out of the sort.
    double ms[11];
    for (double& m : ms) {
        before();
        const auto t0 = Clock::now();
        timed();
        m = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    std::sort(ms + 1, ms + 11);
    // Of the ten sorted figures in ms[1] to ms[10] this is the sixth, the upper of the two middle
    // ones: 1, 2, ... 10 ms gives 6, not 5.5.
    return ms[6];
}

void line(const char* what, double ours, double peer, const char* peer_name, double most) {
    // The peer's figure has the shell's time taken off and could reach zero or less; the floor
    // keeps the division valid. Ours 12 ms against 30 ms gives 0.40, which passes a limit of 0.5.
    const double ratio = ours / std::max(peer, 0.001);
    std::printf("  %-28s %8.2f ms   %-10s %8.2f ms   ratio %.2f %s\n", what, ours, peer_name, peer, ratio,
                ratio <= most ? "(target ok)" : "(target: SLOW)");
}

}  // namespace

int main() {
    // A status here ends the program with it; only a run that gets none goes on to measure.
    if (const std::optional<int> status = bench_git::beside_test_remote("git remote")) return *status;
    if (auto done = ostrel_git::init(); !done) {
        std::printf("git remote: %s\n", done.error().text().c_str());
        return 1;
    }
    // A release build trusts only the system's authorities; the bench trusts the test remote's.
    git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, env_text("QUONDEL_TEST_GIT_CA").c_str(), nullptr);

    const std::string url = env_text("TEST_GIT_URL");
    const std::string kept = env_text("TEST_GIT_USER") + "\n" + env_text("TEST_GIT_PASSWORD");
    const std::string signed_url = "https://" + env_text("TEST_GIT_USER") + ":" +
                                   env_text("TEST_GIT_PASSWORD") + "@" +
                                   url.substr(std::string("https://").size());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quondel-git-remote-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "home");
    // A home of its own and no system config keep the machine's git settings out of the figures.
    // Commits then find no configured identity, so the environment supplies one.
    const std::string git = "env HOME='" + (dir / "home").string() +
                            "' GIT_CONFIG_NOSYSTEM=1 GIT_SSL_CAINFO='" + env_text("QUONDEL_TEST_GIT_CA") +
                            "' GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org GIT_COMMITTER_NAME=B "
                            "GIT_COMMITTER_EMAIL=b@example.org git ";
    const auto sh = [&](const std::string& where, const std::string& args) {
        return std::system(
            ("cd '" + (dir / where).string() + "' && " + git + args + " >/dev/null 2>&1").c_str());
    };
    // `ours` and `peer` are the two sides compared, both cloned over https. `seed` is cloned from
    // the repository's path on disk, so the commits it publishes for them to fetch don't pass
    // through the https server.
    if (sh("", "clone -q '" + signed_url + "' ours") != 0 ||
        sh("", "clone -q '" + signed_url + "' peer") != 0 ||
        sh("", "clone -q '" + env_text("TEST_GIT_REPOS") + "/vault.git' seed") != 0) {
        std::printf("git remote: the clones could not be made\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const std::string ours = (dir / "ours").string();
    // Taken off git's figures only: the program's own transfers run in this process and start no
    // shell.
    const double shell = bench_timing::best_ms(5, [] { (void)!std::system("true"); });
    int failures = 0;
    const auto check = [&](int rc) {
        if (rc < 0) ++failures;
    };
    int n = 0;
    const auto commit_in = [&](const char* where) {
        ++n;
        sh(where, "commit -q --allow-empty -m c" + std::to_string(n));
    };

    std::printf("git over https (loopback, lighttpd + git http-backend, basic auth)\n");
    // The same mapping a clone configures for origin, so both sides update the same
    // remote-tracking branches.
    const char* fetch_spec = "+refs/heads/*:refs/remotes/origin/*";
    const double none = median_after([] {}, [&] { check(remote_run(ours, url, kept, fetch_spec, false)); });
    const double none_peer = median_after([] {}, [&] { sh("peer", "fetch -q origin"); }) - shell;
    line("fetch, nothing new", none, none_peer, "git fetch", 0.5);

    const auto new_commit = [&] {
        commit_in("seed");
        sh("seed", "push -q origin main");
    };
    const double one =
        median_after(new_commit, [&] { check(remote_run(ours, url, kept, fetch_spec, false)); });
    // The peer has not yet fetched the eleven commits made for the program's rounds. Its warm-up
    // brings those and a new one, twelve in all, and isn't counted; each timed round then brings
    // one.
    const double one_peer = median_after(new_commit, [&] { sh("peer", "fetch -q origin"); }) - shell;
    line("fetch, one new commit", one, one_peer, "git fetch", 1.0);

    // Each side pushes a branch of its own; on a shared one, the second side's pushes would be
    // refused as not fast-forward. The warm-up push creates the branch on the remote, so the timed
    // ones only advance it.
    sh("ours", "checkout -q -b ours-side");
    sh("peer", "checkout -q -b peer-side");
    const double push =
        median_after([&] { commit_in("ours"); },
                     [&] { check(remote_run(ours, url, kept, "refs/heads/ours-side", true)); });
    const double push_peer =
        median_after([&] { commit_in("peer"); }, [&] { sh("peer", "push -q origin peer-side"); }) - shell;
    line("push, one commit", push, push_peer, "git push", 1.0);
    if (failures > 0) std::printf("  %d runs failed\n", failures);
    std::filesystem::remove_all(dir);
    // Only failed transfers of the program change the exit status; a missed target is just
    // printed.
    return failures > 0 ? 1 : 0;
}
