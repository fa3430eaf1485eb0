// Merging an upstream that changed 1,000 of 20,000 notes (200 folders), into copies of one repository: a
// fast-forward beside `git merge --ff-only` (target: <= 1.5x git), and a merge commit, the branch having a
// commit of its own, beside `git merge --no-edit` (target: <= 1.5x git). Median of 5 runs, each on a fresh
// copy whose index is brought up to date first (neither is timed).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_git/repo/merge.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;

using bench_git::git_in;
using bench_git::median;
using bench_git::run;
using bench_git::timed_ms;

}  // namespace

int main() {
    const auto scratch = bench_git::scratch("git merge");
    if (!scratch) return 0;
    const fsys::path dir = *scratch;
    const fsys::path home = dir / "home", base = dir / "base", clone = dir / "clone";
    for (int f = 0; f < 200; ++f) {
        const fsys::path folder = base / ("folder " + std::to_string(f));
        fsys::create_directories(folder);
        for (int n = 0; n < 100; ++n)
            std::ofstream(folder / ("note " + std::to_string(n) + ".md"))
                << "# Note " << n << "\n\nSome words, [[a link]].\n";
    }
    const std::string in_base = git_in(base, home), in_clone = git_in(clone, home);
    bool made =
        run(in_base + "init -q -b main && " + in_base + "config user.name B && " + in_base +
            "config user.email b@example.org && " + in_base + "add -A && " + in_base + "commit -q -m all") &&
        run(git_in(dir, home) + "init -q --bare -b main remote.git") &&
        run(in_base + "remote add origin ../remote.git && " + in_base + "push -q -u origin main") &&
        run(git_in(dir, home) + "clone -q remote.git clone");
    for (int i = 0; made && i < 1000; ++i)
        std::ofstream(
            clone / ("folder " + std::to_string(i / 5)) / ("note " + std::to_string(i % 5 * 20) + ".md"),
            std::ios::app)
            << "changed upstream\n";
    made = made && run(in_clone + "commit -q -am upstream && " + in_clone + "push -q origin main") &&
           run(in_base + "fetch -q origin");
    if (!made) {
        std::printf("git merge: the repositories could not be made\n");
        fsys::remove_all(dir);
        return 0;
    }
    std::printf("git merge of an upstream that changed 1,000 of 20,000 notes\n");
    for (const bool own_commit : {false, true}) {
        if (own_commit) {
            std::ofstream(base / "folder 199" / "note 99.md", std::ios::app) << "changed here\n";
            (void)run(in_base + "commit -q -am ours");
        }
        std::vector<double> ours, peer;
        bool ok = true;
        for (int i = 0; i < 5; ++i) {
            const fsys::path copy = dir / "copy";
            // A fresh copy, its index brought up to date with the copied files (as a user's repository has
            // it).
            const auto fresh = [&] {
                fsys::remove_all(copy);
                (void)run("cp -a '" + base.string() + "' '" + copy.string() + "' && " + git_in(copy, home) +
                          "update-index -q --refresh");
            };
            fresh();
            const ostrel_core::paths::Path at(copy.string());
            ours.push_back(timed_ms(
                [&] { ok = ok && ostrel_git::repo::merge(at, 1'700'000'000, std::nullopt).has_value(); }));
            fresh();
            const std::string cmd = git_in(copy, home) +
                                    (own_commit ? "merge -q --no-edit" : "merge -q --ff-only") +
                                    " origin/main >/dev/null 2>&1";
            peer.push_back(timed_ms([&] { (void)run(cmd); }));
        }
        const double shell = bench_git::shell_ms();
        const double o = median(ours), p = std::max(median(peer) - shell, 0.001), ratio = o / p;
        std::printf("  %-13s merge median %8.3f ms%s   git merge %8.3f ms   ratio %.2f %s\n",
                    own_commit ? "merge commit" : "fast-forward", o, ok ? "" : " (FAILED)", p, ratio,
                    ratio <= 1.5 ? "(target ok)" : "(target: SLOW)");
    }
    fsys::remove_all(dir);
    return 0;
}
