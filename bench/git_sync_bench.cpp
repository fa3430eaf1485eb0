// Planning, pulling and pushing through the git service against the tests' https remote (lighttpd with git
// http-backend and basic auth, ostrel-git/tests/with-remote.sh, which this program starts around itself):
// a push plan (target: <= 5 ms, nothing connects; `git push --dry-run` beside it), a pull of 100 new
// commits, fetch and merge job (<= 1x `git pull --ff-only`), and a push of 100 commits (<= 1x
// `git push`). Medians of five runs each, the peer's shell start taken off.
#include <git2.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_git/init.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/plan.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/repo/address.hpp"
#include "support/git_bench.hpp"

namespace {

namespace net = ostrel_git::net;
using bench_git::timed_ms;

// A std::string can't be built from a null pointer, so an unset variable reads as empty.
std::string env_or_empty(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? v : "";
}

// Signs for a run at `url` with the test remote's sign-in kept in the settings' map.
net::Signs kept_sign_in(const std::string& url) {
    // The secret is stored under the account name derived from the site of `url`, with user and
    // password joined by a newline. `url` has to be one that repo::site can parse, since the
    // result is dereferenced directly.
    net::Signs signs;
    signs.secrets.emplace(
        ostrel_git::repo::account_for(*ostrel_git::repo::site(url), std::nullopt),
        net::Secret(env_or_empty("TEST_GIT_USER") + "\n" + env_or_empty("TEST_GIT_PASSWORD")));
    return signs;
}

// Writes `n` commits, each adding a note, on top of the branch `branch` of the repository in `dir` with one
// `git fast-import` (the work tree is left as it is).
bool commits(const std::string& git, const std::filesystem::path& dir, const std::string& branch, int n) {
    // Counts on through all calls and all repositories, so a file name is never used twice: the
    // first call with n = 100 adds n1.md to n100.md, the next starts at n101.md. The commit times
    // rise with it.
    static int made = 0;
    // Lies beside the repository, not in its work tree, and is overwritten by each call.
    const std::filesystem::path stream = dir.parent_path() / "import.txt";
    {
        // The inner scope closes the file, and so flushes it, before fast-import reads it.
        std::ofstream out(stream, std::ios::binary);
        for (int i = 0; i < n; ++i) {
            const std::string message = "c" + std::to_string(++made);
            const std::string body = "note " + std::to_string(made) + "\n";
            // The number after `data` must be the exact byte count of what follows: message "c1"
            // has 2 bytes, body "note 1\n" has 7.
            out << "commit refs/heads/" << branch << "\ncommitter B <b@example.org> " << 1700000000 + made
                << " +0000\ndata " << message.size() << "\n"
                << message << "\n";
            // fast-import doesn't continue an existing branch by itself, so the first commit names
            // the branch's present tip as its parent. The later ones follow the commit before them
            // in the stream.
            if (i == 0) out << "from refs/heads/" << branch << "^0\n";
            out << "M 644 inline n" << made << ".md\ndata " << body.size() << "\n" << body << "\n";
        }
    }
    return bench_git::run(git + "fast-import --quiet <'" + stream.string() + "' >/dev/null 2>&1");
}

// `most` is the highest ratio that passes: 80 ms against 100 ms is 0.80 and meets 1.0. The peer's
// time has had the shell's taken off and could reach zero or less, hence the floor before
// dividing.
void line(const char* what, double ours, double peer, const char* peer_name, double most) {
    const double ratio = ours / std::max(peer, 0.001);
    std::printf("  %-32s %8.2f ms   %-20s %8.2f ms   ratio %.2f %s\n", what, ours, peer_name, peer, ratio,
                ratio <= most ? "(target ok)" : "(target: SLOW)");
}

}  // namespace

int main() {
    // With a value, main ends here with that status. Without one the run goes on, and the
    // variables of the test remote are read from the environment below.
    if (const std::optional<int> status = bench_git::beside_test_remote("git sync")) return *status;
    // Comes before the certificate option and the net calls, because libgit2 must be initialised
    // before its other functions are used.
    if (auto done = ostrel_git::init(); !done) {
        std::printf("git sync: %s\n", done.error().text().c_str());
        return 1;
    }
    // A release build trusts only the system's authorities; the bench trusts the test remote's.
    git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, env_or_empty("QUONDEL_TEST_GIT_CA").c_str(), nullptr);
    const std::optional<std::filesystem::path> scratch = bench_git::scratch("git sync");
    if (!scratch) return 0;
    const std::filesystem::path dir = *scratch;
    const std::string repos = env_or_empty("TEST_GIT_REPOS");
    const std::string url = env_or_empty("TEST_GIT_URL");
    const std::string user_pair = env_or_empty("TEST_GIT_USER") + ":" + env_or_empty("TEST_GIT_PASSWORD");
    // Swaps the last part of the URL: one that ends in /vault.git becomes the same with /sync.git,
    // the copy made below.
    const std::string server = url.substr(0, url.rfind('/')) + "/sync.git";
    // The peer's URL carries user and password, so command-line git can sign in without asking.
    // The cut assumes that the URL starts with https.
    const std::string signed_server =
        "https://" + user_pair + "@" + server.substr(std::string("https://").size());
    // Command-line git doesn't see the option set in libgit2, so the remote's authority is passed
    // to it as a variable, inserted right after "env ". The command from git_in has to contain
    // that word.
    const auto git = [&](const std::string& where) {
        std::string cmd = bench_git::git_in(dir / where, dir / "home");
        const std::size_t env = cmd.find("env ") + 4;
        return cmd.insert(env, "GIT_SSL_CAINFO='" + env_or_empty("QUONDEL_TEST_GIT_CA") + "' ");
    };
    // The pushes go to a bare copy, so vault.git stays as it was. `seed` reaches that copy by its
    // path; `ours` is cloned by path too and then pointed at the https URL, while `peer` uses
    // https from the start. The first failure stops the chain.
    bool ok =
        bench_git::run(git("") + "clone -q --bare '" + repos + "/vault.git' '" + repos + "/sync.git'") &&
        bench_git::run(git("") + "clone -q '" + repos + "/sync.git' seed") &&
        bench_git::run(git("") + "clone -q '" + repos + "/sync.git' ours") &&
        bench_git::run(git("") + "clone -q '" + signed_server + "' peer") &&
        bench_git::run(git("ours") + "remote set-url origin " + server) &&
        bench_git::run(git("ours") + "config user.name B") &&
        bench_git::run(git("ours") + "config user.email b@example.org");
    if (!ok) {
        std::printf("git sync: the clones could not be made\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const ostrel_core::paths::Path ours((dir / "ours").string());
    const double shell = bench_git::shell_ms();
    // Counts failed runs of our side only; the results of the peer's commands are not looked at.
    int failures = 0;
    std::printf("git pull and push over https (loopback, lighttpd + git http-backend, basic auth)\n");

    std::vector<double> plan_ms, dry_ms;
    // Both clones are still level with the remote, so neither side has anything to send. Taking
    // turns within a round spreads changes in the machine's load over both.
    for (int i = 0; i < 5; ++i) {
        plan_ms.push_back(timed_ms([&] { failures += net::plan(ours, 8) ? 0 : 1; }));
        dry_ms.push_back(
            timed_ms([&] { bench_git::run(git("peer") + "push -q --dry-run >/dev/null 2>&1"); }) - shell);
    }
    const double plan = bench_git::median(plan_ms);
    std::printf("  %-32s %8.2f ms   (target <= 5 ms: %s; git push --dry-run %.2f ms, ratio %.3f)\n",
                "push plan", plan, plan <= 5.0 ? "ok" : "SLOW", bench_git::median(dry_ms),
                plan / bench_git::median(dry_ms));

    std::vector<double> pull_ms, git_pull_ms;
    for (int i = 0; i < 5; ++i) {
        // New commits reach the remote before either clock starts. Both clones then pull them in
        // the same round, so each is exactly 100 commits behind again in the next.
        commits(git("seed"), dir / "seed", "main", 100);
        bench_git::run(git("seed") + "push -q origin main >/dev/null 2>&1");
        pull_ms.push_back(timed_ms([&] {
            std::atomic<bool> cancel{false};
            // The wire is built inside the timed body with a cancel flag that is never set, so the
            // set-up counts towards our time.
            net::Wire wire(ours, cancel, net::steady(), nullptr, kept_sign_in(server));
            auto pulled = net::pull(ours, wire);
            // pull only yields what merge needs to bring the branch forward, so both are timed
            // against the single `git pull`. Any other outcome of pull, or a merge that fails,
            // counts as a failure.
            if (auto* p = std::get_if<ostrel_git::repo::Pulled>(&pulled)) {
                if (!ostrel_git::repo::merge(ours, 1700000000, *p)) ++failures;
            } else {
                ++failures;
            }
        }));
        git_pull_ms.push_back(
            timed_ms([&] { bench_git::run(git("peer") + "pull -q --ff-only >/dev/null 2>&1"); }) - shell);
    }
    line("pull, 100 new commits", bench_git::median(pull_ms), bench_git::median(git_pull_ms),
         "git pull --ff-only", 1.0);

    // Each side pushes a branch of its own. On a shared one, the second push of a round would be
    // refused, as it wouldn't contain the first one's commits.
    bench_git::run(git("ours") + "checkout -q -b ours-side");
    bench_git::run(git("peer") + "checkout -q -b peer-side");
    // -u records the upstream, which lets the timed runs use a plain `git push`.
    bench_git::run(git("peer") + "push -q -u origin peer-side >/dev/null 2>&1");
    {
        std::atomic<bool> cancel{false};
        // An untimed first push creates the branch on the remote, as the peer's did, so the timed
        // ones only add commits to it.
        net::Wire first(ours, cancel, net::steady(), nullptr, kept_sign_in(server));
        if (!std::holds_alternative<net::Pushed>(net::push(ours, first))) ++failures;
    }
    std::vector<double> push_ms, git_push_ms;
    for (int i = 0; i < 5; ++i) {
        // Written before the clock starts. The work tree falls behind the branch here, which
        // doesn't matter, since a push sends commits and not files.
        commits(git("ours"), dir / "ours", "ours-side", 100);
        push_ms.push_back(timed_ms([&] {
            std::atomic<bool> cancel{false};
            net::Wire wire(ours, cancel, net::steady(), nullptr, kept_sign_in(server));
            if (!std::holds_alternative<net::Pushed>(net::push(ours, wire))) ++failures;
        }));
        commits(git("peer"), dir / "peer", "peer-side", 100);
        git_push_ms.push_back(timed_ms([&] { bench_git::run(git("peer") + "push -q >/dev/null 2>&1"); }) -
                              shell);
    }
    line("push, 100 commits", bench_git::median(push_ms), bench_git::median(git_push_ms), "git push", 1.0);
    if (failures > 0) std::printf("  %d runs failed\n", failures);
    std::filesystem::remove_all(dir);
    // The copy lies among the remote's repositories, outside the scratch folder. Left there, it
    // would make the next `clone --bare` to the same place fail.
    std::filesystem::remove_all(repos + "/sync.git");
    // Only failed runs change the exit status; a missed target is just printed.
    return failures > 0 ? 1 : 0;
}
