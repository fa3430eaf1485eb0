// Canvas boards: reading and writing a board of 5,000 cards and 500 groups (target: parse + serialize
// <= 10 ms and at least 5x faster than `jq -S .` on the same file, run here for the ratio), its outline
// (target <= 10 ms), and the outline of a board ten times larger to show what the cards x groups search
// for parents costs.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/json_read.hpp"
#include "ostrel_core/canvas/outline.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace canvas = ostrel_core::canvas;

// Reads the CPU clock of the calling thread only. Work done by a child process, such as one
// started through std::system, does not show in it.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The best wall time of some runs; the machine may be shared, so the thread's CPU time of the best run
// is kept beside it.
double last_cpu = 0;
// Each call overwrites last_cpu, so a caller that needs the figure must copy it before the next
// call.
template <class F>
double best_ms(int runs, F&& f) {
    // Larger than any real run, so the first run always becomes the best and sets last_cpu.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        // The CPU clock is read outside the wall clock's interval, so its own cost stays out of
        // the wall time.
        double c0 = cpu_ms();
        auto t0 = Clock::now();
        f();
        double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (t < best) {
            best = t;
            last_cpu = cpu_ms() - c0;
        }
    }
    return best;
}

// A board as people make them: groups laid out on a grid, cards of every kind scattered in and between
// them, half the positions fractional, arrows between random cards, a few keys the model does not know.
std::string make_board(int cards, int groups, unsigned seed) {
    // A fixed seed makes runs of one build time the same board.
    std::mt19937 rng(seed);
    auto num = [&](int lo, int hi, bool frac) {
        int v = std::uniform_int_distribution<int>(lo, hi)(rng);
        // With v = -3 and a drawn digit of 7 this gives "-3.7"; the digit may be 0, which still
        // writes a fraction, as in "12.0".
        return frac ? std::to_string(v) + "." + std::to_string(rng() % 10) : std::to_string(v);
    };
    std::string out = "{\"nodes\":[";
    const int side = 1;
    for (int g = 0; g < groups; ++g) {
        if (g > 0) out += ",";
        // Twenty-five groups to a row: group 27 lands at x 2400, y 1200. The step of 1200 exceeds
        // the widest group (1060) and the height (1000), so groups never overlap.
        int gx = (g % 25) * 1200, gy = (g / 25) * 1200;
        out += "{\"id\":\"group" + std::to_string(g) + "\",\"type\":\"group\",\"label\":\"Group number " +
               std::to_string(g) + "\",\"x\":" + std::to_string(gx) + ",\"y\":" + std::to_string(gy) +
               ",\"width\":" + std::to_string(1000 + (g % 7) * 10) + ",\"height\":1000,\"color\":\"" +
               std::to_string(g % 6 + side) + "\"}";
    }
    // "text" stands twice, so about half of the cards are text cards.
    static const char* kinds[] = {"text", "text", "file", "link"};
    for (int c = 0; c < cards; ++c) {
        // The comma is written before the first card too, so the JSON is valid only if at least
        // one group precedes it. The arrows also need groups above zero, for the modulo.
        out += ",";
        const char* kind = kinds[rng() % 4];
        out += "{\"id\":\"" + std::to_string(rng()) + std::to_string(c) + "\",\"type\":\"" + kind +
               "\",\"x\":" + num(0, 30000, c % 2 == 0) + ",\"y\":" + num(-500, 25000, c % 3 == 0) +
               ",\"width\":" + num(100, 400, false) + ",\"height\":" + num(60, 300, c % 5 == 0);
        if (kind[0] == 't') {
            out += ",\"text\":\"## Card " + std::to_string(c) +
                   "\\nSome words about this card, with a [[Link " + std::to_string(c % 97) +
                   "]] and \\u2014 a dash.\\n- [ ] a task\"";
        } else if (kind[0] == 'f') {
            out += ",\"file\":\"notes/Note " + std::to_string(c) + ".md\"";
            if (c % 3 == 0) out += ",\"subpath\":\"#Heading\"";
        } else {
            out += ",\"url\":\"https://example.org/page/" + std::to_string(c) + "\"";
        }
        if (c % 10 == 0) out += ",\"styleAttributes\":{\"shape\":\"pill\",\"border\":null}";
        out += "}";
    }
    out += "],\"edges\":[";
    // 5,000 cards give 2,500 arrows, every fourth with a label. The ends are drawn independently,
    // so an arrow may start and end at the same group.
    for (int e = 0; e < cards / 2; ++e) {
        if (e > 0) out += ",";
        out += "{\"id\":\"e" + std::to_string(e) + "\",\"fromNode\":\"group" +
               std::to_string(rng() % groups) + "\",\"fromSide\":\"right\",\"toNode\":\"group" +
               std::to_string(rng() % groups) + "\",\"toSide\":\"left\",\"toEnd\":\"arrow\"" +
               (e % 4 == 0 ? ",\"label\":\"leads to\"" : "") + "}";
    }
    out += "],\"metadata\":{\"version\":\"1.0-1.0\",\"frontmatter\":{}}}";
    return out;
}

}  // namespace

int main() {
    const std::string text = make_board(5000, 500, 42);
    std::optional<canvas::Doc> board = canvas::Doc::parse(text);
    if (!board) {
        std::fprintf(stderr, "the generated board does not read\n");
        return 1;
    }
    // The timings and jq all read this serialized form, not the generated text, so they work on
    // the same bytes.
    const std::string written = board->serialize();
    auto dir =
        std::filesystem::temp_directory_path() / ("quondel-canvas-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "board.canvas";
    // The temporary stream closes at the end of the statement, so the file is complete before jq
    // reads it.
    std::ofstream(file, std::ios::binary) << written;
    std::printf("board: %zu cards (500 groups), %zu arrows, %.1f KB as written\n", board->nodes.size(),
                board->edges.size(), static_cast<double>(written.size()) / 1e3);

    std::size_t out_size = 0;
    // The parsed board is also destroyed inside the timed call, so freeing it counts.
    double parse = best_ms(20, [&] { benchmark::DoNotOptimize(canvas::Doc::parse(written)); });
    // Copied now, because the next best_ms replaces last_cpu.
    double parse_cpu = last_cpu;
    double tree = best_ms(20, [&] { benchmark::DoNotOptimize(canvas::read_json(written)); });
    std::printf("  JSON value tree     %8.2f ms\n", tree);
    // Keeping the size in out_size, which is used at the end of main, gives the serialized text a
    // visible use.
    double both = best_ms(20, [&] {
        std::optional<canvas::Doc> d = canvas::Doc::parse(written);
        out_size = d->serialize().size();
    });
    double both_cpu = last_cpu;
    std::printf("  parse               %8.2f ms  cpu %.2f ms\n", parse, parse_cpu);
    std::printf("  parse + serialize   %8.2f ms  cpu %.2f ms (target 10 ms)\n", both, both_cpu);
    if (std::system("command -v jq >/dev/null 2>&1") == 0) {
        // The command runs once untimed before the measured runs, so that loading jq from disk
        // does not weigh on them.
        std::string cmd = "jq -S . '" + file.string() + "' >/dev/null";
        (void)!std::system(cmd.c_str());
        // This wall time includes starting the shell and jq. No CPU figure is printed, since
        // last_cpu would not cover the child processes.
        double jq = best_ms(5, [&] { (void)!std::system(cmd.c_str()); });
        std::printf("  jq -S .             %8.2f ms  ratio jq / parse + serialize %.1fx (target >= 5x)\n", jq,
                    jq / both);
    } else {
        std::printf("  jq not installed: no comparison\n");
    }

    std::size_t entries = 0;
    // The board was parsed beforehand, so only the outline is timed.
    double shown = best_ms(20, [&] { entries = canvas::outline(*board).entries.size(); });
    std::printf("  outline             %8.2f ms  cpu %.2f ms (%zu entries; target 10 ms)\n", shown, last_cpu,
                entries);

    // Ten times the cards and ten times the groups make a hundred times the pairs: 250 million
    // against 2.5 million.
    std::optional<canvas::Doc> large = canvas::Doc::parse(make_board(50000, 5000, 7));
    if (!large) return 1;
    // Parents are timed before the outline, so that last_cpu in the line printed below belongs to
    // the outline.
    double large_parents = best_ms(3, [&] { benchmark::DoNotOptimize(canvas::parents(large->nodes)); });
    double large_outline = best_ms(3, [&] { entries = canvas::outline(*large).entries.size(); });
    std::printf(
        "  outline of 50,000 cards and 5,000 groups %8.1f ms  cpu %.1f ms, of which parents %.1f ms\n",
        large_outline, last_cpu, large_parents);
    std::filesystem::remove_all(dir);
    benchmark::DoNotOptimize(out_size);
    return 0;
}
