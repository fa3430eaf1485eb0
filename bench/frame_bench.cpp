// The frame drawn per key: a 200×60 screen of the shell over a vault of 10,000 notes with the file tree
// open (every folder unfolded), the right sidebar and the status line with counts, the tree's selection
// moving one row per key. Targets: a full frame drawn <= 1 ms; a frame in which nothing changed writes 0
// bytes. `ls -R` over the same vault on disk, run from here, gives the peer figure: listing the tree the
// pane shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ostrel_tui/draw/frame.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"
#include "termkit/frame_writer.hpp"

namespace {

namespace v = ostrel_tui::views;
using bench_timing::Clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The tree's rows as the shell lists them with every folder open: a folder before what it holds.
std::vector<v::TreeRow> tree_of(std::vector<std::string> paths) {
    std::ranges::sort(paths);
    std::vector<v::TreeRow> rows;
    std::set<std::string> folders;
    for (const std::string& p : paths) {
        std::size_t depth = 0;
        for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
            const std::string folder = p.substr(0, slash);
            if (folders.insert(folder).second) {
                rows.push_back(
                    {folder, folder.substr(folder.rfind('/') + 1), "", depth, v::TreeKind::OpenFolder});
            }
            ++depth;
        }
        const std::string name = p.substr(p.rfind('/') + 1);
        rows.push_back({p, name.substr(0, name.rfind('.')), "", depth, v::TreeKind::File});
    }
    return rows;
}

}  // namespace

int main() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-frame-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    support::VaultOptions options;
    options.notes = 10000;
    options.note_bytes = 256;
    options.other_files = 0;
    const support::SynthVault made = support::make_vault(dir, options);
    std::vector<std::string> paths;
    for (const auto& p : made.paths) paths.push_back(p.generic_string());

    v::Model m;
    m.vault_open = true;
    m.vault_name = "bench";
    m.tree = tree_of(paths);
    m.right_shown = true;
    m.focus = v::Focus::Left;
    m.counts = v::Counts{12, 1234, 7890};
    m.height = 60;
    for (std::size_t i = 0; i < 8; ++i) {
        m.tabs.push_back({v::TabKind::Note, paths[i * 97], std::nullopt, "Note " + std::to_string(i), i});
    }
    m.current = 3;
    m.history_len = 4;
    m.history_pos = 2;
    for (int i = 0; i < 30; ++i)
        m.right_rows.push_back({"Linked note " + std::to_string(i), "folder", true, 7});
    std::printf("%zu notes, %zu tree rows, screen 200×60\n", paths.size(), m.tree.size());

    const termkit::Rect screen{0, 0, 200, 60};
    termkit::Buffer shown(screen), next(screen);
    termkit::FrameWriter writer;
    std::string out;
    out.reserve(1 << 20);

    // Per key: the selection moves one row down the tree (the pane scrolls with it), a frame is drawn and
    // the difference written.
    const int keys = 2000;
    double draw_best = 1e300, draw_sum = 0, write_sum = 0;
    std::size_t bytes = 0;
    for (int k = 0; k < keys; ++k) {
        const std::size_t row = 5000 + static_cast<std::size_t>(k);
        m.tree_selected = m.tree[row].path;
        m.tree_scroll = row > 40 ? row - 40 : 0;
        const auto t0 = Clock::now();
        next.reset();
        ostrel_tui::draw::Frame frame{next, screen, std::nullopt};
        ostrel_tui::draw::draw(frame, m);
        const double d = ms_since(t0);
        out.clear();
        const auto t1 = Clock::now();
        writer.write(shown, next, frame.cursor, out);
        write_sum += ms_since(t1);
        bytes += out.size();
        std::swap(shown, next);
        draw_best = std::min(draw_best, d);
        draw_sum += d;
        benchmark::DoNotOptimize(out.data());
    }
    const double draw_mean = draw_sum / keys;
    std::printf("  frame drawn, mean of %d keys    %8.3f ms (best %.3f ms)   target <= 1 ms\n", keys,
                draw_mean, draw_best);
    std::printf("  difference written, mean         %8.3f ms, %zu bytes per key\n", write_sum / keys,
                bytes / keys);

    // The same state drawn again: nothing to write, also with a picker open and the cursor shown in it.
    std::size_t unchanged = 0;
    for (const bool picker : {false, true}) {
        if (picker) {
            m.overlay = v::PickerShown{
                v::PKind::QuickSwitch, {"note", 4, false}, 3, {{"Note 1", "a"}, {"Note 2", "b"}}, {}, {}};
        }
        for (int round = 0; round < 2; ++round) {
            next.reset();
            ostrel_tui::draw::Frame again{next, screen, std::nullopt};
            ostrel_tui::draw::draw(again, m);
            out.clear();
            writer.write(shown, next, again.cursor, out);
            std::swap(shown, next);
        }
        unchanged += out.size();
        std::printf("  bytes written, nothing changed%s %8zu         target 0\n",
                    picker ? " (picker)" : "         ", out.size());
    }

    if (bench_timing::have("ls")) {
        const std::string cmd = "ls -R '" + dir.string() + "' >/dev/null";
        const double peer = bench_timing::best_ms(5, [&] {
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ls failed\n");
        });
        std::printf("  peer: ls -R over the vault       %8.3f ms   ratio frame / ls -R %.3f\n", peer,
                    draw_mean / peer);
    } else {
        std::printf("  peer: ls not available: no comparison\n");
    }
    std::filesystem::remove_all(dir);
    return unchanged == 0 ? 0 : 1;
}
