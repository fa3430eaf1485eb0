// The search view of the left sidebar as a user feels it: the query typed one key at a time into the search
// line over the synthetic vault of 10,000 notes, each key taken by the App and followed by a whole frame
// (the search rows built from the vault's line search, the side list drawn). Target: <= 30 ms from a key to
// its frame, for every key of a word. The peer figure is `rg -i -F -c WORD` over the same folder (the same
// question asked from the disk), in the same run. Typing on at a query narrows the last search, so the
// first key of a word (a search of the whole vault for one letter) is the slowest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/side/search.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"
#include "termkit/buffer.hpp"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-search-rows-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    std::filesystem::create_directories(base / "home");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ::setenv("HOME", (base / "home").c_str(), 1);
    ostrel_core::fs::set_durable(false);

    const auto dir = base / "vault";
    const support::SynthVault made = support::make_vault(dir, support::VaultOptions{});

    ostrel_tui::app::App app(ostrel_core::app::Core{}, ostrel_tui::theme::Theme{});
    auto [warning, effects] = app.core.start_on(ostrel_core::paths::Path(dir.string()), app.docs);
    app.take_in(std::move(effects));
    if (app.core.vault.folder() == nullptr) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    app.resize(200, 60);
    termkit::Buffer buf(termkit::Rect{0, 0, 200, 60});
    // The program draws its first frame when it starts, before any key: that frame's own work (the open
    // tab's page, the status line's counts) is not a key's.
    ostrel_tui::frame::draw(app, buf);

    std::printf("%zu notes, %.1f MB\n", app.core.vault.notes.size(),
                static_cast<double>(made.total_bytes) / 1e6);
    std::printf("%-12s %10s %10s %16s %10s %8s\n", "word", "last key", "worst key", "first key (CPU)", "rg",
                "rows");
    const std::vector<std::string> words = {"garden", "backlog", "zettel", "xqzj"};
    std::vector<double> ours, theirs, all_keys, all_cpu;
    std::size_t rows = 0;
    const bool rg = bench_timing::have("rg");
    for (const std::string& word : words) {
        // The search line opened afresh (its key), emptied, then the word typed.
        ostrel_tui::input::on_key(
            app, termkit::KeyEvent{termkit::KeyCode::Char, U'S', 0, {}, termkit::KeyKind::Press});
        app.search = ostrel_tui::pick::Field();
        double last = 0, worst = 0, first = -1, first_cpu = 0;
        for (const char c : word) {
            const double ms = bench_timing::best_ms(1, [&] {
                ostrel_tui::input::on_key(
                    app,
                    termkit::KeyEvent{
                        termkit::KeyCode::Char, static_cast<char32_t>(c), 0, {}, termkit::KeyKind::Press});
                buf.reset();
                ostrel_tui::frame::draw(app, buf);
            });
            last = ms;
            worst = std::max(worst, ms);
            all_keys.push_back(ms);
            all_cpu.push_back(bench_timing::last_cpu);
            if (first < 0) {
                first = ms;
                first_cpu = bench_timing::last_cpu;
            }
        }
        rows = ostrel_tui::side::search_rows(app).size();
        {
            // Where a key's time goes: the vault's line search asked anew, the rows a frame takes (those
            // down to the screen's height below the selected result), a frame; and, apart, every row.
            const double scan = bench_timing::best_ms(1, [&] {
                app.core.vault.change_count++;
                benchmark::DoNotOptimize(app.core.vault.search_lines(word));
            });
            const double build = bench_timing::best_ms(3, [&] {
                benchmark::DoNotOptimize(ostrel_tui::side::search_rows(app, app.size.height + 2u));
            });
            const double every = bench_timing::best_ms(
                3, [&] { benchmark::DoNotOptimize(ostrel_tui::side::search_rows(app)); });
            const double frame = bench_timing::best_ms(3, [&] {
                buf.reset();
                ostrel_tui::frame::draw(app, buf);
            });
            std::printf("  parts: scan %.2f ms, rows %.2f ms, frame %.2f ms; every row %.2f ms\n", scan,
                        build, frame, every);
        }
        ours.push_back(last);
        double peer = 0;
        if (rg) {
            const std::string cmd = "rg -i -F -c '" + word + "' '" + dir.string() + "' >/dev/null";
            peer = bench_timing::best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
            theirs.push_back(peer);
        }
        std::printf("%-12s %7.2f ms %7.2f ms %7.2f (%5.2f) ms %7.2f ms %8zu\n", word.c_str(), last, worst,
                    first, first_cpu, peer, rows);
    }
    const double worst = *std::ranges::max_element(all_keys);
    std::printf(
        "  key to frame: median %.2f ms, worst %.2f ms over %zu keys (target <= 30 ms); CPU median "
        "%.2f ms, most %.2f ms\n",
        median(all_keys), worst, all_keys.size(), median(all_cpu), *std::ranges::max_element(all_cpu));
    if (rg) {
        std::printf("  rg -i -F -c, median %.2f ms   ratio last key / rg %.2f\n", median(theirs),
                    median(ours) / median(theirs));
    } else {
        std::printf("  rg not installed: no peer figure\n");
    }
    std::filesystem::remove_all(base);
    return worst > 0 ? 0 : 1;
}
