// The git model's two costly constructions. The changed files of a reading: 100,000 paths in random order
// made into `Changes` (sorted component-wise, duplicates dropped), beside `LC_ALL=C sort` of the same list
// run from here (target: at most sort's CPU time). A file's diff: 1,000,000 lines in 100,000 hunks laid out
// into both layouts (target <= 60 ms).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_core/git/state.hpp"
#include "support/timing.hpp"

namespace {

using ostrel_core::git::Changes;
using ostrel_core::git::DiffLine;
using ostrel_core::git::FileDiff;
using ostrel_core::git::Hunk;

std::vector<std::string> changed_paths(std::size_t n) {
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Area %02zu/topic-%03zu/note %06zu about things.md", i % 37,
                      (i / 7) % 211, i);
        out.emplace_back(buf);
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(81));
    return out;
}

std::vector<Hunk> diff_hunks(std::size_t lines) {
    std::vector<Hunk> hunks;
    std::uint32_t old_no = 1, new_no = 1;
    static const char* kinds = "  -+ -++- ";  // ten lines a hunk: context, removed and added
    for (std::size_t i = 0; i < lines; i += 10) {
        Hunk h;
        h.header = "@@ -" + std::to_string(old_no) + ",7 +" + std::to_string(new_no) + ",7 @@";
        for (std::size_t k = 0; k < 10; ++k) {
            DiffLine l;
            l.text = "- [ ] a task line of a note, number " + std::to_string(i + k) + ", with some words";
            l.origin = kinds[k] == '+'   ? DiffLine::Added
                       : kinds[k] == '-' ? DiffLine::Removed
                                         : DiffLine::Context;
            if (l.origin != DiffLine::Added) l.old_no = old_no++;
            if (l.origin != DiffLine::Removed) l.new_no = new_no++;
            h.lines.push_back(std::move(l));
        }
        hunks.push_back(std::move(h));
    }
    return hunks;
}

// User CPU time of this process in ms.
double user_ms() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec) * 1e3 + static_cast<double>(ru.ru_utime.tv_usec) / 1e3;
}

}  // namespace

int main() {
    constexpr std::size_t kPaths = 100000;
    const std::vector<std::string> paths = changed_paths(kPaths);
    std::vector<Changes::Entry> given;
    for (std::size_t i = 0; i < paths.size(); ++i)
        given.push_back({ostrel_core::paths::Path(paths[i]), static_cast<std::uint8_t>(i % 5)});
    std::size_t kept = 0;
    std::vector<Changes::Entry> copy;
    const double of_ms = bench_timing::best_ms(5, [&] {
        copy = given;
        kept = Changes::of(std::move(copy)).entries.size();
    });
    // The copy of the list is part of the figure, as it is of the peer's reading of its input.
    const double of_cpu = bench_timing::last_cpu;
    std::printf("Changes::of, %zu changed paths: %7.3f ms (cpu %7.3f ms), %zu kept\n", kPaths, of_ms, of_cpu,
                kept);

    constexpr std::size_t kLines = 1000000;
    const std::vector<Hunk> hunks = diff_hunks(kLines);
    double make_best = 1e300, make_user = 1e300;
    std::size_t pairs = 0;
    for (int run = 0; run < 5; ++run) {
        std::vector<Hunk> input = hunks;
        FileDiff made;
        // The copy of the input and the freeing of the result are left out: the reader builds the one and the
        // page keeps the other.
        const double user0 = user_ms();
        const double ms = bench_timing::best_ms(1, [&] { made = FileDiff::make(std::move(input)); });
        make_user = std::min(make_user, user_ms() - user0);
        pairs = made.pairs.size();
        make_best = std::min(make_best, ms);
    }
    // The floor any layout has: the same lines moved into one list of their own. On a virtual machine the
    // fresh pages of the result, faulted in one by one, can cost more than the layout's own work.
    double floor_ms = 1e300;
    for (int run = 0; run < 3; ++run) {
        std::vector<Hunk> input = hunks;
        std::vector<DiffLine> moved;
        floor_ms = std::min(floor_ms, bench_timing::best_ms(1, [&] {
                                moved.reserve(kLines);
                                for (Hunk& h : input)
                                    for (DiffLine& l : h.lines) moved.push_back(std::move(l));
                            }));
    }
    std::printf(
        "FileDiff::make, %zu lines in %zu hunks: %7.3f ms, user cpu %7.3f ms (%zu pairs) %s\n"
        "  the lines alone moved into one list: %7.3f ms\n",
        kLines, hunks.size(), make_best, make_user, pairs,
        make_user <= 60 ? "(target <= 60 ms: ok)" : "(target <= 60 ms: SLOW)", floor_ms);

    if (!bench_timing::have("sort")) {
        std::printf("  peer: sort not available: no comparison\n");
        return 0;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-git-model-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream list(dir / "paths.txt", std::ios::binary);
        for (const std::string& p : paths) list << p << '\n';
    }
    const std::string cmd = "LC_ALL=C sort '" + (dir / "paths.txt").string() + "' >/dev/null";
    // CPU times: on a shared machine wall time also counts waiting for a core. The shell started for the peer
    // is part of its figure; the same shell running `true` gives that part, which is taken off.
    bench_timing::best_ms(5, [&] { (void)!std::system("true"); });
    const double shell = bench_timing::last_cpu;
    const double wall = bench_timing::best_ms(5, [&] { (void)!std::system(cmd.c_str()); });
    const double peer = std::max(bench_timing::last_cpu - shell, 0.001);
    std::printf(
        "  peer: LC_ALL=C sort of the same list %7.3f ms (cpu %7.3f ms)   ratio Changes::of / sort %.2f "
        "(cpu) %s\n",
        wall, peer, of_cpu / peer, of_cpu <= peer ? "(target <= 1: ok)" : "(target <= 1: SLOW)");
    std::filesystem::remove_all(dir);
    return 0;
}
