// Committing on copies of one repository: 200 changed notes of 20,000 (200 folders) beside
// `git add -A && git commit -q` (target: <= 1.2x git), and a 2,000-note vault in a sub-folder of a
// 100,000-file repository beside `git add -A -- vault && git commit -q -- vault` (target: <= 1.5x git).
// Median of 3 runs (copies of 100,000 files are slow to make), each on a fresh copy whose index is brought up
// to date first (neither is timed).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_git/repo/commit.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;

using bench_git::git_in;
using bench_git::median;
using bench_git::run;
using bench_git::timed_ms;

void notes(const fsys::path& top, int folders) {
    for (int f = 0; f < folders; ++f) {
        const fsys::path folder = top / ("folder " + std::to_string(f));
        fsys::create_directories(folder);
        for (int n = 0; n < 100; ++n)
            std::ofstream(folder / ("note " + std::to_string(n) + ".md")) << "# Note " << n << "\n\nWords.\n";
    }
}

// One case: `work` holds the committed repository with its changes; the vault is `vault` below it. In
// `peer_args`, "GIT " after "&& " starts another git command of the same environment.
void measure(const char* name, const fsys::path& dir, const fsys::path& work, const std::string& vault,
             const std::string& peer_args, double target) {
    const fsys::path home = dir / "home", copy = dir / "copy";
    const auto fresh = [&] {
        fsys::remove_all(copy);
        (void)run("cp -a '" + work.string() + "' '" + copy.string() + "' && " + git_in(copy, home) +
                  "update-index -q --refresh");
    };
    std::vector<double> ours, peer;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        fresh();
        const ostrel_core::paths::Path at((copy / vault).string());
        ours.push_back(
            timed_ms([&] { ok = ok && ostrel_git::repo::commit(at, "notes", 1'700'000'000).has_value(); }));
        fresh();
        std::string cmd = git_in(copy, home) + peer_args + " >/dev/null 2>&1";
        for (std::size_t at; (at = cmd.find("&& GIT ")) != std::string::npos;)
            cmd.replace(at, 7, "&& " + git_in(copy, home));
        peer.push_back(timed_ms([&] { (void)run(cmd); }));
    }
    const double shell = bench_git::shell_ms();
    const double o = median(ours), p = std::max(median(peer) - shell, 0.001), ratio = o / p;
    std::printf("  %-24s commit median %8.3f ms%s   git %8.3f ms   ratio %.2f %s\n", name, o,
                ok ? "" : " (FAILED)", p, ratio, ratio <= target ? "(target ok)" : "(target: SLOW)");
    std::fflush(stdout);
    fsys::remove_all(copy);
}

}  // namespace

int main() {
    const auto scratch = bench_git::scratch("git commit");
    if (!scratch) return 0;
    const fsys::path dir = *scratch;
    const fsys::path home = dir / "home", whole = dir / "whole", big = dir / "big";
    notes(whole, 200);
    notes(big / "other", 980);
    notes(big / "vault", 20);
    bool made = true;
    for (const fsys::path& work : {whole, big}) {
        const std::string git = git_in(work, home);
        made = made &&
               run(git + "init -q -b main && " + git + "config user.name B && " + git +
                   "config user.email b@example.org && " + git + "add -A && " + git + "commit -q -m all");
    }
    if (!made) {
        std::printf("git commit: the repositories could not be made\n");
        fsys::remove_all(dir);
        return 0;
    }
    for (int i = 0; i < 200; ++i)
        std::ofstream(whole / ("folder " + std::to_string(i)) / "note 1.md", std::ios::app) << "changed\n";
    for (const char* top : {"vault", "other"}) {
        for (int i = 0; i < 20; ++i)
            std::ofstream(big / top / ("folder " + std::to_string(i)) / "note 1.md", std::ios::app)
                << "changed\n";
    }
    std::printf("git commit on copies of one repository\n");
    measure("200 of 20,000 notes", dir, whole, "", "add -A && GIT commit -q -m notes", 1.2);
    measure("vault in 100,000 files", dir, big, "vault", "add -A -- vault && GIT commit -q -m notes -- vault",
            1.5);
    fsys::remove_all(dir);
    return 0;
}
