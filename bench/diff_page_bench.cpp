// The page of a file's changes: two 100,000-line texts of which 1,000 lines changed, spread evenly, so
// the diff has 1,000 hunks. The first build compares the texts line by line, cuts the hunks with three
// lines of context, lays out both layouts and indexes the page; after it each frame draws only the
// visible rows. Targets: a frame of a 200×60 main pane <= 2 ms, one column and side by side. `diff -u`
// (GNU diffutils) on the same texts, run from here, gives the peer figure for the first build.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/git/diff_lines.hpp"
#include "ostrel_tui/git/diff_page.hpp"
#include "support/timing.hpp"

namespace {

using ostrel_core::git::DiffLine;
using ostrel_core::git::FileDiff;
using ostrel_core::git::Hunk;

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The hunks of two texts with as many lines, compared line by line, with three lines of context.
std::vector<Hunk> hunks_of(std::string_view a_text, std::string_view b_text) {
    const std::vector<std::string_view> a = split(a_text), b = split(b_text);
    std::vector<Hunk> hunks;
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        const std::size_t from = i >= 3 ? i - 3 : 0;
        std::size_t to = i;  // one past the last changed line of the hunk
        for (std::size_t k = i; k < n && k < to + 7; ++k)
            if (a[k] != b[k]) to = k + 1;
        const std::size_t end = std::min(n, to + 3);
        Hunk h;
        h.header = "@@ -" + std::to_string(from + 1) + "," + std::to_string(end - from) + " +" +
                   std::to_string(from + 1) + "," + std::to_string(end - from) + " @@";
        for (std::size_t k = from; k < end; ++k) {
            const auto no = static_cast<std::uint32_t>(k + 1);
            if (a[k] == b[k]) {
                h.lines.push_back({std::string(a[k]), no, no, false, DiffLine::Context});
            } else {
                h.lines.push_back({std::string(a[k]), no, std::nullopt, false, DiffLine::Removed});
                h.lines.push_back({std::string(b[k]), std::nullopt, no, false, DiffLine::Added});
            }
        }
        hunks.push_back(std::move(h));
        i = end;
    }
    return hunks;
}

struct Built {
    ostrel_core::git::Diff diff;
    std::shared_ptr<const ostrel_tui::read::Page> page;
};

Built build(std::string_view a, std::string_view b, std::size_t width, bool side) {
    Built out;
    out.diff.file = FileDiff::make(hunks_of(a, b));
    out.diff.file->status = FileDiff::Modified;
    ostrel_tui::git::DiffSource src;
    src.title = "Changes of notes/long.md";
    src.repo = true;
    src.diff = &out.diff;
    src.side_by_side = side;
    src.width = width;
    out.page = std::make_shared<const ostrel_tui::read::Page>(ostrel_tui::git::diff_page(src));
    return out;
}

// The mean time of a frame of the main pane, the page scrolled by a screen per frame.
double frame_ms(const Built& built, termkit::Rect pane, int frames) {
    const ostrel_tui::views::Tab tab{ostrel_tui::views::TabKind::Changes, "notes/long.md", {}, "Changes", 1};
    termkit::Buffer buf(pane);
    ostrel_tui::views::MainIn in;
    in.tab = &tab;
    in.page = built.page;
    in.diff_rows = [&](std::size_t first, std::size_t end) {
        return ostrel_tui::git::diff_lines(*built.page->diff, *built.diff.file, true, built.page->rows, first,
                                           end);
    };
    const auto t0 = bench_timing::Clock::now();
    std::size_t cells = 0;
    for (int f = 0; f < frames; ++f) {
        in.top = (static_cast<std::size_t>(f) * 997 * pane.height) % built.page->rows.size();
        buf.reset();
        ostrel_tui::draw::Frame frame{buf, pane, std::nullopt};
        ostrel_tui::draw::main(frame, in, pane);
        cells += buf.at(1, 0).symbol.size();
    }
    const double ms = std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
    if (cells == 0) std::fprintf(stderr, "nothing drawn\n");
    return ms / frames;
}

}  // namespace

int main() {
    std::string a, b;
    for (int i = 0; i < 100000; ++i) {
        const std::string line = "- [ ] task " + std::to_string(i) + " with a [[link " +
                                 std::to_string(i % 97) + "]] and some words to make it look like a note\n";
        a += line;
        b += i % 100 == 50 ? "- [x] task " + std::to_string(i) + " done, and its words changed as well\n"
                           : line;
    }
    const termkit::Rect pane{0, 0, 200, 60};
    const std::size_t width = 198;
    std::printf("diff page of two 100,000-line texts, 1,000 changed lines; a 200x60 main pane\n");
    double first = 0;
    for (const bool side : {false, true}) {
        Built built;
        const double build_ms = bench_timing::best_ms(5, [&] { built = build(a, b, width, side); });
        const double build_cpu = bench_timing::last_cpu;
        if (!side) first = build_cpu;
        const std::size_t hunks = built.diff.file->headers.size();
        const double frame = frame_ms(built, pane, 2000);
        std::printf("  %-13s first build %7.3f ms (cpu %7.3f ms; %zu hunks, %zu rows)   frame %7.4f ms %s\n",
                    side ? "side by side" : "one column", build_ms, build_cpu, hunks, built.page->rows.size(),
                    frame, frame <= 2.0 ? "(target <= 2 ms: ok)" : "(target <= 2 ms: SLOW)");
    }
    if (!bench_timing::have("diff")) {
        std::printf("  peer: diff not available: no comparison\n");
        return 0;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-diff-page-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.md", std::ios::binary) << a;
    std::ofstream(dir / "b.md", std::ios::binary) << b;
    const std::string cmd =
        "diff -u '" + (dir / "a.md").string() + "' '" + (dir / "b.md").string() + "' >/dev/null";
    // CPU times: on a shared machine wall time also counts waiting for a core. The shell started for the
    // peer is part of its figure; the same shell running `true` gives that part, which is taken off.
    bench_timing::best_ms(5, [&] { (void)!std::system("true"); });
    const double shell = bench_timing::last_cpu;
    const double wall = bench_timing::best_ms(5, [&] { (void)!std::system(cmd.c_str()); });
    const double peer = std::max(bench_timing::last_cpu - shell, 0.001);
    std::printf(
        "  peer: diff -u on the same texts %7.3f ms (cpu %7.3f ms)   ratio first build / diff -u %.2f "
        "(cpu)\n",
        wall, peer, first / peer);
    std::filesystem::remove_all(dir);
    return 0;
}
