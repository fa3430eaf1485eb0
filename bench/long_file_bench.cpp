// The page of a text file of 120,000 lines (about 7.3 MB, over the 4 MB text limit), key to frame written,
// with `less` and `vim` on the same file as the peers: all run on a pseudo-terminal of the same size
// (120 x 40).
// - ours: the file taken in the quick switcher (the page of the first 4 MB, listed up to 5000 lines), then
//   "Load the whole file" from the palette (the page of every line), then G (the last line), then / (the
//   find line on that page) and the query "11999" typed a letter at a time (the hits on the whole page).
//   Each timed from the key until the program wrote the last byte of its answer; the program's peak
//   memory at its exit. Targets: the whole page <= 500 ms, G <= 20 ms.
// - less: started on the file (its first screen), then G (less reads to the end of the file).
// - vim: started read-only without settings on the file (its first screen), then G.
// The ratios are ours over the peer's, for the first screen of the file and for G.
//
//     bench_long_file
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_run.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;
using bench_pty::Clock;
using bench_pty::PtyRun;

constexpr std::size_t kLines = 120'000;
constexpr int kRounds = 3;

std::string long_text() {
    std::string text;
    text.reserve(kLines * 62);
    char line[96];
    for (std::size_t n = 1; n <= kLines; ++n) {
        std::snprintf(line, sizeof line, "line %06zu of the long file, with words to fill it out a bit\n", n);
        text += line;
    }
    return text;
}

struct Times {
    std::vector<double> open, whole, last, find, query;
};

// A peer started on the file: the time to its first screen, then to its answer to G.
void peer(const std::vector<std::string>& argv, Times& t) {
    const auto t0 = Clock::now();
    PtyRun p(argv, {{"LESSHISTFILE", "-"}}, 120, 40);
    const auto first = p.settle(100, 10000);
    if (!first) return;
    t.open.push_back(bench_pty::ms_between(t0, *first));
    t.last.push_back(p.key("G", 50));
}

void print(const char* who, const char* what, const std::vector<double>& ms) {
    if (ms.empty()) return;
    const bench_pty::Spread s = bench_pty::spread(ms);
    std::printf("  %-5s %-28s p50 %8.1f ms  max %8.1f ms\n", who, what, s.p50, s.max);
}

double p50(const std::vector<double>& ms) {
    return ms.empty() ? 0 : bench_pty::spread(ms).p50;
}

}  // namespace

int main() {
    const fsys::path dir = fsys::temp_directory_path() / ("bench_long_file_" + std::to_string(getpid()));
    const fsys::path vault = dir / "vault", home = dir / "home";
    fsys::create_directories(vault);
    fsys::create_directories(home);
    std::ofstream(vault / "a.md") << "# A\n";
    std::ofstream(vault / "long.txt") << long_text();
    const fsys::path file = vault / "long.txt";

    Times ours;
    std::vector<double> rss;
    bool reached = true;
    for (int round = 0; round < kRounds; ++round) {
        fsys::remove_all(home);
        fsys::create_directories(home);
        PtyRun o({QUONDEL_TUI_PROGRAM, vault.string()}, bench_pty::home_env(home.string()), 120, 40);
        o.settle(1000, 20000);
        o.send("\x0f");  // Ctrl-o, the quick switcher
        o.send("long.txt");
        ours.open.push_back(o.key("\r", 50));
        o.send(":");
        o.send("Load the whole file");
        ours.whole.push_back(o.key("\r", 50));
        ours.last.push_back(o.key("G", 50));
        // A frame writes only the cells that changed: the whole screen drawn again shows the last line.
        o.send(":");
        o.send("Redraw the screen");
        o.seen.clear();
        o.send("\r");
        reached = reached && o.seen.find("line 120000") != std::string::npos;
        ours.find.push_back(o.key("/", 50));
        for (const char c : std::string_view("11999"))
            ours.query.push_back(o.key(std::string_view(&c, 1), 20));
        o.send("\x1b");
        rss.push_back(o.quit_rss_mb("q"));
    }

    Times less, vim;
    if (bench_timing::have("less")) {
        for (int round = 0; round < kRounds; ++round) peer({"less", file.string()}, less);
    }
    if (bench_timing::have("vim")) {
        for (int round = 0; round < kRounds; ++round)
            peer({"vim", "-R", "-u", "NONE", "-n", file.string()}, vim);
    }

    std::printf("a text file of %zu lines (%ju bytes), 120 x 40, %d rounds:\n", kLines,
                static_cast<std::uintmax_t>(fsys::file_size(file)), kRounds);
    print("ours", "open (first 4 MB, 5000 lines)", ours.open);
    print("ours", "Load the whole file", ours.whole);
    print("ours", "G", ours.last);
    print("ours", "/ (the find line)", ours.find);
    print("ours", "a letter of the query", ours.query);
    if (!rss.empty())
        std::printf("  ours  peak memory at exit          p50 %8.1f MB\n", bench_pty::spread(rss).p50);
    print("less", "open", less.open);
    print("less", "G", less.last);
    print("vim", "open", vim.open);
    print("vim", "G", vim.last);
    if (!reached) std::printf("  the last line did not show after G: the bench measures the wrong thing\n");
    const double whole = p50(ours.whole), last = p50(ours.last);
    for (const auto& [name, t] : {std::pair{"less", &less}, std::pair{"vim", &vim}}) {
        if (t->open.empty()) {
            std::printf("  %s is not installed: no peer figure\n", name);
            continue;
        }
        const double peer_open = p50(t->open), peer_last = p50(t->last);
        std::printf("  ratio ours / %-4s  open %6.2f   whole page / its open %6.2f   G %6.2f\n", name,
                    peer_open > 0 ? p50(ours.open) / peer_open : 0, peer_open > 0 ? whole / peer_open : 0,
                    peer_last > 0 ? last / peer_last : 0);
    }
    std::printf("  targets: whole page <= 500 ms, G <= 20 ms\n");
    std::fflush(stdout);
    fsys::remove_all(dir);
    return reached && whole <= 500 && last <= 20 ? 0 : 1;
}
