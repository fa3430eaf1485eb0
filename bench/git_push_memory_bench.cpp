// The time and memory of a push of large new files, against `git push` of the same commit to the same
// https server (the tests' remote, ostrel-git/tests/with-remote.sh, which this program starts around
// itself): each push runs in a process of its own, timed from its start to its end, and its peak resident
// size (with its child processes, for git) is read when it ends. The pushes go first from the loose
// objects of the commit, then, after `git gc`, from the pack that holds them (as in a repository that was
// cloned or packed), each time beside `git push` to a remote of its own. Targets: from loose objects and
// from a pack, the program's time and peak no more than git's. The environment's QUONDEL_PUSH_BENCH ("8x40")
// gives the number of files and the size of each in MB; their bytes do not compress, as photos and videos
// do not. With QUONDEL_PUSH_BENCH_UNLIMITED set, the repository's own pack.windowMemory = 0 (no limit, as
// libgit2 packs by default) stands in for the program's limit: what the limit saves.
#include <git2.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "ostrel_git/init.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/net/wire.hpp"
#include "ostrel_git/repo/address.hpp"
#include "support/git_bench.hpp"

namespace {

namespace net = ostrel_git::net;

std::string env_text(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? v : "";
}

struct InChild {
    int status = -1;
    double mb = 0;  // peak resident size
    double ms = 0;  // start to end
};

// Runs `body` in a child process; its exit status, peak resident size in MB (of it and of the processes it
// waited for) and wall time.
InChild in_child(const std::function<int()>& body) {
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int status = body();
        std::fflush(stdout);
        ::_exit(status);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024.0,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()};
}

// The program's push of the checked-out branch of `repo` with the test remote's sign-in kept.
int ours(const std::filesystem::path& repo, const std::string& url) {
    if (!ostrel_git::init()) return 2;
    git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, env_text("QUONDEL_TEST_GIT_CA").c_str(), nullptr);
    net::Signs signs;
    signs.secrets.emplace(ostrel_git::repo::account_for(*ostrel_git::repo::site(url), std::nullopt),
                          net::Secret(env_text("TEST_GIT_USER") + "\n" + env_text("TEST_GIT_PASSWORD")));
    std::atomic<bool> cancel{false};
    net::Wire wire(ostrel_core::paths::Path(repo), cancel, net::steady(), nullptr, std::move(signs));
    const net::Ended ended = net::push(ostrel_core::paths::Path(repo), wire);
    if (std::holds_alternative<net::Pushed>(ended)) return 0;
    if (const auto* p = std::get_if<net::Problem>(&ended))
        if (const auto* m = std::get_if<net::Problem::Message>(&p->kind))
            std::printf("  the program's push failed: %s\n", m->text.c_str());
    return 1;
}

}  // namespace

int main() {
    if (const std::optional<int> status = bench_git::beside_test_remote("git push memory")) return *status;
    int files = 8;
    int mb = 40;
    if (const std::string size = env_text("QUONDEL_PUSH_BENCH"); !size.empty())
        std::sscanf(size.c_str(), "%dx%d", &files, &mb);
    const std::optional<std::filesystem::path> dir = bench_git::scratch("git push memory");
    if (!dir || files <= 0 || mb <= 0) return dir ? 2 : 0;
    const std::string url = env_text("TEST_GIT_URL");
    const std::string base = url.substr(0, url.rfind('/'));
    const std::string repos = env_text("TEST_GIT_REPOS");
    const std::string git = "cd '" + dir->string() + "/w' && env HOME='" + (*dir / "home").string() +
                            "' GIT_CONFIG_NOSYSTEM=1 GIT_SSL_CAINFO='" + env_text("QUONDEL_TEST_GIT_CA") +
                            "' GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org GIT_COMMITTER_NAME=B "
                            "GIT_COMMITTER_EMAIL=b@example.org git ";
    const auto sh = [](const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); };
    if (sh("git clone -q '" + repos + "/vault.git' '" + (*dir / "w").string() + "'") != 0) {
        std::printf("git push memory: the clone could not be made\n");
        return 1;
    }
    std::mt19937_64 noise(134);
    std::string bytes(static_cast<std::size_t>(mb) << 20, '\0');
    for (int i = 0; i < files; ++i) {
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            const std::uint64_t v = noise();
            std::memcpy(bytes.data() + at, &v, 8);
        }
        std::ofstream(*dir / "w" / ("big" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
    bytes = std::string();
    sh(git + "add -A");
    sh(git + "commit -q -m big");
    if (!env_text("QUONDEL_PUSH_BENCH_UNLIMITED").empty()) sh(git + "config pack.windowMemory 0");

    std::printf("push of %d new files of %d MB over https (loopback, lighttpd + git http-backend)\n", files,
                mb);
    bool all_ok = true;
    // The same commit pushed by the program and by git, each to a fresh copy of the remote that lacks it.
    const auto pushes = [&](const char* id, const char* from) {
        const std::string tag = std::to_string(::getpid()) + "-" + id;
        const std::string bare_ours = "mem-ours-" + tag + ".git";
        const std::string bare_git = "mem-git-" + tag + ".git";
        for (const std::string& bare : {bare_ours, bare_git})
            sh("git clone -q --bare '" + repos + "/vault.git' '" + repos + "/" + bare + "'");
        sh(git + "remote set-url origin " + base + "/" + bare_ours);
        const InChild o = in_child([&] { return ours(*dir / "w", base + "/" + bare_ours); });
        const std::string signed_url = "https://" + env_text("TEST_GIT_USER") + ":" +
                                       env_text("TEST_GIT_PASSWORD") + "@" +
                                       base.substr(std::string("https://").size()) + "/" + bare_git;
        const std::string said = (*dir / "git-push.err").string();
        const InChild g = in_child([&] {
            // Over HTTP/1.1, as the program talks (curl's HTTP/2 with lighttpd breaks off a large push).
            const std::string push = "-c http.version=HTTP/1.1 push -q '" + signed_url + "' main";
            return std::system((git + push + " >'" + said + "' 2>&1").c_str()) == 0 ? 0 : 1;
        });
        const double mem = o.mb / std::max(g.mb, 1.0);
        const double time = o.ms / std::max(g.ms, 1.0);
        std::printf("  from %-6s  time %8.1f s   git push %8.1f s   ratio %.2f %s\n", from, o.ms / 1e3,
                    g.ms / 1e3, time, time <= 1.0 ? "(target ok)" : "(target: TOO SLOW)");
        std::printf("  from %-6s  peak %8.1f MB  git push %8.1f MB  ratio %.2f %s\n", from, o.mb, g.mb, mem,
                    mem <= 1.0 ? "(target ok)" : "(target: TOO MUCH)");
        if (o.status != 0 || g.status != 0) {
            std::printf("  a push failed (ours %d, git %d)\n", o.status, g.status);
            all_ok = false;
        }
        for (const std::string& bare : {bare_ours, bare_git}) std::filesystem::remove_all(repos + "/" + bare);
    };
    pushes("loose", "loose");
    // Every object of the commit into one pack, as a clone or a repository's upkeep leaves them.
    sh(git + "gc -q");
    pushes("packed", "a pack");
    std::filesystem::remove_all(*dir);
    return all_ok ? 0 : 1;
}
