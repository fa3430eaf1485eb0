// Typing a query into the find line of a 100,000-line note's reading page, key to frame written, with
// `less` searching the same file as the peer: both run on a pseudo-terminal of the same size (120 x 40).
// - ours: `/`, then "pro" typed one letter at a time, each letter timed until its frame is written (the
//   hits of every query are looked for on the whole page: most lines hold a "p", half of them "pro");
//   Ctrl-u clears the query between rounds, untimed. Target: <= 5 ms per frame.
// - less: "/pro" typed, then Enter timed until less has drawn the screen at the first match with the
//   matches marked; `g` back to the top between rounds.
// The ratio is ours per frame (median) over less per search (median).
//
//     bench_find_line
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
using bench_pty::PtyRun;

// A note of `lines` lines of Markdown: headings, list items with links and tags, prose, a code fence now
// and then.
std::string big_note(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 50 == 0) {
            text += "## Section " + std::to_string(i / 50) + "\n";
        } else if (i % 997 == 0) {
            text += "```\n";
        } else if (i % 7 == 0) {
            text += "- item with a [[Link " + std::to_string(i % 300) + "]] and #tag" +
                    std::to_string(i % 9) + "\n";
        } else if (i % 2 == 0) {
            text += "Plain words of line " + std::to_string(i) + " that run on for a while, as prose does.\n";
        } else {
            text += "Another line, number " + std::to_string(i) + ", with nothing special to report.\n";
        }
    }
    return text;
}

constexpr int kRounds = 10;
constexpr std::string_view kQuery = "pro";

}  // namespace

int main() {
    const fsys::path dir = fsys::temp_directory_path() / ("bench_find_line_" + std::to_string(getpid()));
    const fsys::path vault = dir / "vault", home = dir / "home";
    fsys::create_directories(vault);
    fsys::create_directories(home);
    std::ofstream(vault / "big.md") << big_note(100'000);

    std::vector<std::vector<double>> ours(kQuery.size());
    std::vector<double> all_ours;
    {
        PtyRun o({QUONDEL_TUI_PROGRAM, vault.string()},
                 {{"HOME", home.string()},
                  {"XDG_DATA_HOME", (home / "data").string()},
                  {"XDG_CONFIG_HOME", (home / "config").string()},
                  {"XDG_STATE_HOME", (home / "state").string()},
                  {"XDG_CACHE_HOME", (home / "cache").string()}},
                 120, 40);
        o.settle(1000, 20000);
        o.send("\x0f");
        o.send("big");
        o.send("\r", 1500, 30000);  // the page of 100,000 lines is built once
        o.send("/");
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < kQuery.size(); ++i) {
                const double ms = o.key(kQuery.substr(i, 1));
                ours[i].push_back(ms);
                all_ours.push_back(ms);
            }
            if (o.seen.find("No matches.") != std::string::npos && round == 0) {
                std::printf("the query found nothing: the bench measures the wrong thing\n");
                return 1;
            }
            o.send("\x15", 50);  // Ctrl-u: an empty query
        }
        o.send("\x1b", 200);
        o.send("\x1b", 200);
        o.send("q", 200);
    }

    std::vector<double> less_ms;
    if (bench_timing::have("less")) {
        PtyRun l({"less", "-R", (vault / "big.md").string()}, {{"LESSHISTFILE", "-"}}, 120, 40);
        l.settle(300, 5000);
        for (int round = 0; round < kRounds; ++round) {
            l.send("/" + std::string(kQuery), 50);
            less_ms.push_back(l.key("\r"));
            l.send("g", 100);
        }
        l.send("q", 100);
    }

    const bench_pty::Spread o = bench_pty::spread(all_ours);
    std::printf("typing \"%s\" into the find line of a 100,000-line note's page, 120 x 40, %d rounds:\n",
                std::string(kQuery).c_str(), kRounds);
    for (std::size_t i = 0; i < kQuery.size(); ++i) {
        const bench_pty::Spread s = bench_pty::spread(ours[i]);
        std::printf("  ours  \"%s\"  p50 %7.3f ms  max %7.3f ms\n",
                    std::string(kQuery.substr(0, i + 1)).c_str(), s.p50, s.max);
    }
    std::printf("  ours  per frame  p50 %7.3f ms  max %7.3f ms  (target <= 5 ms)\n", o.p50, o.max);
    if (!less_ms.empty()) {
        const bench_pty::Spread l = bench_pty::spread(less_ms);
        std::printf("  less  /%s Enter  p50 %7.3f ms  max %7.3f ms\n", std::string(kQuery).c_str(), l.p50,
                    l.max);
        std::printf("  ratio ours per frame / less per search  p50 %.2f\n", l.p50 > 0 ? o.p50 / l.p50 : 0);
    } else {
        std::printf("  less is not installed: no peer figure\n");
    }
    std::fflush(stdout);
    fsys::remove_all(dir);
    return 0;
}
