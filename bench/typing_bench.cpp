// What typing feels like in quondel-tui itself, key to frame written, with vim (`vim -u NONE -N`) as the
// peer: both programs run on a pseudo-terminal of the same size and get the same keys, one at a time; a
// key counts as done once the program has written its frame (no output for 3 ms after the last byte, the
// wait not counted).
// - 1,000 characters typed in Insert mode at line 50,000 of a 100,000-line note, with the backlinks side
//   list shown (120 x 40); target p99 <= 8 ms and <= 2x vim's;
// - one line of 1 MB, wrap on, text 100 columns wide: `l` x 200 and `gj` x 200; target <= 5 ms per key;
// - the same line, `A` and 300 characters typed at its end: target p99 <= 5 ms, CPU per key of both.
// Peak RSS of both from their exit; for the typing, CPU time per key of both (from /proc: load stretches
// wall time, not CPU time) and the slowest keys (which of the 1,000, and their ms).
//
//     bench_typing                 (every case)
//     bench_typing middle|motions|end   (one case: the long note, the motions, typing at the line's end)
//     BENCH_QUONDEL_TUI=/path/to/another/quondel-tui bench_typing
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_run.hpp"

namespace {

namespace fsys = std::filesystem;

using bench_pty::Figures;
using bench_pty::figures;

std::string big_note(std::size_t lines) {
    return bench_pty::big_note(lines, true);
}

std::string long_line(std::size_t bytes) {
    std::string line;
    while (line.size() < bytes) line += "word" + std::to_string(line.size() % 97) + " ";
    line.resize(bytes);
    return line + "\n";
}

using bench_pty::PtyRun;

PtyRun vim(const fsys::path& file, const std::string& start, std::uint16_t cols, std::uint16_t rows) {
    return PtyRun({"vim", "-u", "NONE", "-N", "-n", "-i", "NONE", start, file.string()}, {}, cols, rows);
}

// quondel-tui on the vault with its own home: the one built beside this program, or the one named by
// BENCH_QUONDEL_TUI (to time two builds one after the other in the same period).
PtyRun ours(const fsys::path& vault, const fsys::path& home, std::uint16_t cols, std::uint16_t rows) {
    const char* other = std::getenv("BENCH_QUONDEL_TUI");
    return PtyRun({other != nullptr && *other != '\0' ? other : QUONDEL_TUI_PROGRAM, vault.string()},
                  {{"HOME", home.string()},
                   {"XDG_DATA_HOME", (home / "data").string()},
                   {"XDG_CONFIG_HOME", (home / "config").string()},
                   {"XDG_STATE_HOME", (home / "state").string()},
                   {"XDG_CACHE_HOME", (home / "cache").string()}},
                  cols, rows);
}

// Opens the note through the switcher once the program has drawn its first frame.
void open_note(PtyRun& p, std::string_view note) {
    p.settle(1000, 20000);
    p.send("\x0f");
    p.send(note);
    p.send("\r", 1000);
}

// Types `n` characters of `text` one key at a time, each key's ms into `ms`; returns the CPU ms per key.
double type_keys(PtyRun& p, std::string_view text, int n, std::vector<double>& ms) {
    const double cpu0 = p.cpu_ms();
    for (int i = 0; i < n; ++i)
        ms.push_back(p.key(std::string(1, text[static_cast<std::size_t>(i) % text.size()])));
    return (p.cpu_ms() - cpu0) / n;
}

// Leaves Insert mode and the editor (the edits are saved on the way out) and quits; the peak RSS in MB.
double leave_insert(PtyRun& o) {
    o.send("\x1b", 200);
    o.send("\x1b", 200);
    return o.quit_rss_mb("q");
}

// Opens the long line's note without the left side list (the main pane is then the screen's width; its
// text is 100 wide inside the pane's padding) and starts editing it.
void edit_long_line(PtyRun& o) {
    open_note(o, "line");
    o.send(":");
    o.send("Toggle left sidebar");
    o.send("\r");
    o.send("e");
}

// The `n` slowest keys of a run as "#index ms", slowest first.
std::string slowest(const std::vector<double>& ms, std::size_t n) {
    std::vector<std::size_t> order(ms.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    n = std::min(n, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                      [&](std::size_t a, std::size_t b) { return ms[a] > ms[b]; });
    std::string out;
    char buf[48];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s#%zu %.1f", i > 0 ? ", " : "", order[i], ms[order[i]]);
        out += buf;
    }
    return out;
}

void print(const char* what, const Figures& o, const Figures& v) {
    std::printf("%s\n", what);
    std::printf("  ours  p50 %7.3f ms  p99 %7.3f ms  peak RSS %7.1f MB\n", o.p50, o.p99, o.rss_mb);
    std::printf("  vim   p50 %7.3f ms  p99 %7.3f ms  peak RSS %7.1f MB\n", v.p50, v.p99, v.rss_mb);
    std::printf("  ratio p50 %.2f  p99 %.2f\n", v.p50 > 0 ? o.p50 / v.p50 : 0, v.p99 > 0 ? o.p99 / v.p99 : 0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (!only.empty() && only != "middle" && only != "motions" && only != "end") {
        std::fprintf(stderr, "usage: bench_typing [middle|motions|end]\n");
        return 2;
    }
    auto runs = [&](const char* name) { return only.empty() || only == name; };
    const fsys::path dir = fsys::temp_directory_path() / ("bench_typing_" + std::to_string(getpid()));
    const fsys::path vault = dir / "vault", home = dir / "home";
    fsys::create_directories(vault);
    fsys::create_directories(home);
    const std::string typed_text = "Quick notes -- typed \"as usual\" (c) while the day goes on... ";
    // `:q!` after Esc for vim; for ours Esc twice and q (the edits are saved on the way out).
    const std::string quit_ours = "\x1b", quit_vim = "\x1b:q!\r";

    if (runs("middle")) {
        std::ofstream(vault / "big.md") << big_note(100'000);
        for (int i = 0; i < 60; ++i)
            std::ofstream(vault / ("linker " + std::to_string(i) + ".md")) << "See [[big]] for more.\n";
        std::vector<double> ours_ms, vim_ms;
        double ours_rss = 0, ours_cpu = 0;
        {
            PtyRun o = ours(vault, home, 120, 40);
            open_note(o, "big");
            o.send("B");       // the backlinks side list
            o.send("\x1b[Z");  // back to the main pane
            o.send("e");
            o.send("50001G");
            o.send("A");
            ours_cpu = type_keys(o, typed_text, 1000, ours_ms);
            ours_rss = leave_insert(o);
        }
        PtyRun v = vim(vault / "big.md", "+50001", 120, 40);
        v.settle(300);
        v.send("A");
        const double vim_cpu = type_keys(v, typed_text, 1000, vim_ms);
        const double vim_rss = v.quit_rss_mb(quit_vim);
        print("1,000 keys typed at line 50,000 of 100,000, backlinks shown, 120 x 40:",
              figures(ours_ms, ours_rss), figures(vim_ms, vim_rss));
        std::printf("  CPU per key: ours %.3f ms, vim %.3f ms\n", ours_cpu, vim_cpu);
        std::printf("  slowest keys, ours: %s\n", slowest(ours_ms, 10).c_str());
        std::printf("  slowest keys, vim:  %s\n", slowest(vim_ms, 10).c_str());
        std::fflush(stdout);
    }
    std::ofstream(vault / "line.md") << long_line(1'000'000);
    for (const char* keys : {"l", "gj"}) {
        if (!runs("motions")) break;
        std::vector<double> ours_ms, vim_ms;
        double ours_rss = 0;
        {
            PtyRun o = ours(vault, home, 102, 40);
            edit_long_line(o);
            for (int i = 0; i < 200; ++i) ours_ms.push_back(o.key(keys));
            o.send(quit_ours, 200);
            ours_rss = o.quit_rss_mb("q");
        }
        PtyRun v = vim(vault / "line.md", "+1", 100, 40);
        v.settle(300);
        for (int i = 0; i < 200; ++i) vim_ms.push_back(v.key(keys));
        const double vim_rss = v.quit_rss_mb(quit_vim);
        const std::string what = std::string("one 1 MB line, wrap on, width 100: ") + keys + " x 200:";
        print(what.c_str(), figures(ours_ms, ours_rss), figures(vim_ms, vim_rss));
    }
    if (runs("end")) {
        std::vector<double> ours_ms, vim_ms;
        double ours_rss = 0, ours_cpu = 0;
        {
            PtyRun o = ours(vault, home, 102, 40);
            edit_long_line(o);
            o.send("A", 1000);
            ours_cpu = type_keys(o, typed_text, 300, ours_ms);
            ours_rss = leave_insert(o);
        }
        PtyRun v = vim(vault / "line.md", "+1", 100, 40);
        v.settle(300);
        v.send("A", 1000);
        const double vim_cpu = type_keys(v, typed_text, 300, vim_ms);
        const double vim_rss = v.quit_rss_mb(quit_vim);
        print("one 1 MB line, wrap on, width 100: A, then 300 keys typed at its end:",
              figures(ours_ms, ours_rss), figures(vim_ms, vim_rss));
        std::printf("  CPU per key: ours %.3f ms, vim %.3f ms\n", ours_cpu, vim_cpu);
        std::printf("  slowest keys, ours: %s\n", slowest(ours_ms, 10).c_str());
        std::fflush(stdout);
    }
    fsys::remove_all(dir);
    return 0;
}
