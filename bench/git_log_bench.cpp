// The history of one note in a repository of 10,000 commits written with git fast-import: every commit
// touching the note, then 1 % of them, then 2,000 merges whose both sides touch it. The time to the first
// page (target: <= 50 ms where every commit touches it) and to the end of the walk, beside `git log
// --format=%H -- path` (targets: <= 1.5x git when every commit touches it, <= 2x git otherwise).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel_git/repo/log.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Shape {
    const char* name;
    int every;    // one commit in `every` touches the note (the others another file)
    bool merges;  // every fifth commit merges a side commit
    double most;
    bool first_target;  // the first page has a target only when every commit counts
};

// The fast-import stream of 10,000 commits of the shape.
std::string stream(const Shape& s) {
    std::ostringstream out;
    int mark = 0, main_tip = 0;
    auto commit = [&](const std::string& file, std::vector<int> parents) {
        ++mark;
        const std::string content = std::to_string(mark) + "\n";
        out << "commit refs/heads/main\n"
            << "mark :" << mark << "\ncommitter B <b@example.org> " << 1700000000 + mark
            << " +0000\ndata 2\nc\n";
        if (!parents.empty()) out << "from :" << parents[0] << "\n";
        for (std::size_t p = 1; p < parents.size(); ++p) out << "merge :" << parents[p] << "\n";
        out << "M 100644 inline " << file << "\ndata " << content.size() << "\n" << content << "\n";
        return mark;
    };
    for (int i = 0; i < 10000;) {
        if (s.merges && i % 5 == 3) {
            const int side = commit("vault/n.md", {main_tip});
            main_tip = commit("vault/n.md", {main_tip, side});
            i += 2;
            continue;
        }
        const std::string file = i % s.every == 0 ? "vault/n.md" : "vault/other.md";
        main_tip = commit(file, main_tip == 0 ? std::vector<int>{} : std::vector<int>{main_tip});
        ++i;
    }
    return out.str();
}

}  // namespace

int main() {
    const auto scratch = bench_git::scratch("git log");
    if (!scratch) return 0;
    const fsys::path dir = *scratch;
    const std::string env = "env HOME='" + (dir / "home").string() + "' GIT_CONFIG_NOSYSTEM=1 git ";
    const Shape shapes[] = {
        {"every commit touches it", 1, false, 1.5, true},
        {"1 % touch it", 100, false, 2.0, false},
        {"2,000 merges", 1, true, 2.0, true},
    };
    std::printf("git log of one note in 10,000 commits\n");
    for (const Shape& s : shapes) {
        const fsys::path repo = dir / s.name;
        fsys::create_directories(repo / "vault");
        std::ofstream(dir / "stream") << stream(s);
        const std::string git = "cd '" + repo.string() + "' && " + env;
        if (std::system((git + "init -q -b main && " + git + "fast-import --quiet < ../stream").c_str()) !=
            0) {
            std::printf("  %s: the repository could not be made\n", s.name);
            continue;
        }
        const ostrel_core::paths::Path vault((repo / "vault").string());
        std::size_t found = 0;
        double first = 0;
        const double all = bench_timing::best_ms(3, [&] {
            found = 0;
            first = 0;
            const auto t0 = Clock::now();
            ostrel_git::repo::log(vault, ostrel_core::paths::Path("n.md"), [&](ostrel_git::repo::Step step) {
                if (auto* page = std::get_if<ostrel_git::repo::Page>(&step.kind)) {
                    if (found == 0 && first == 0)
                        first = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    found += page->commits.size();
                }
                return true;
            });
        });
        const double shell = bench_timing::best_ms(3, [] { (void)!std::system("true"); });
        const std::string peer_cmd = git + "log --format=%H -- vault/n.md >/dev/null";
        const double peer =
            std::max(bench_timing::best_ms(3, [&] { (void)!std::system(peer_cmd.c_str()); }) - shell, 0.001);
        const double ratio = all / peer;
        std::printf(
            "  %-24s first page %7.2f ms %s  walk %8.2f ms (%zu commits)   git log %8.2f ms   ratio %.2f "
            "%s\n",
            s.name, first,
            !s.first_target ? "(no target)"
            : first <= 50   ? "(ok)"
                            : "(SLOW)",
            all, found, peer, ratio, ratio <= s.most ? "(target ok)" : "(target: SLOW)");
    }
    fsys::remove_all(dir);
    return 0;
}
