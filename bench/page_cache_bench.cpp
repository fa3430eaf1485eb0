// The page step of a frame: the App asks for the reading page of the current tab, a note of 100,000 lines
// shown for reading at 200×60. A frame with nothing changed only compares the page's key: target <= 0.2 ms
// per frame over 100 frames, and one build in all. The first build of that page is timed beside batcat
// rendering the same note to 80 columns (the peer figure: what drawing such a file costs a pager), and
// `cat` of the note gives the scale of a frame's page step. The first build is that of a fresh process:
// the page's memory is new to it, and the kernel fills it page by page. The process starts again with the
// allocator's large-page settings, as quondel-tui does at its start (`sys::restart_with_large_pages`);
// "--small-pages" runs without them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/sys/large_pages.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

using bench_timing::Clock;
using ostrel_core::paths::Path;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A note of `lines` lines made of the synthetic notes' texts, one after another.
std::string big_note(std::size_t lines) {
    std::string out;
    std::size_t n = 0;
    std::uint64_t seed = 7;
    while (n < lines) {
        for (const support::SynthFile& f : support::make_notes(200, seed++)) {
            for (std::size_t at = 0; at < f.text.size() && n < lines;) {
                std::size_t end = f.text.find('\n', at);
                if (end == std::string::npos) end = f.text.size();
                out.append(f.text, at, end - at);
                out += '\n';
                ++n;
                at = end + 1;
            }
            if (n >= lines) break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--small-pages") {
        // The user's choice of small pages, which the restart respects.
        if (!std::getenv("GLIBC_TUNABLES")) ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1);
    } else {
        ostrel_core::sys::restart_with_large_pages(argv);
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("heap: GLIBC_TUNABLES=%s\n", tunables ? tunables : "");
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-page-cache-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ostrel_core::fs::set_durable(false);
    const auto dir = base / "vault";
    std::filesystem::create_directories(dir);
    const std::string text = big_note(100000);
    std::ofstream(dir / "big.md") << text;
    std::ofstream(dir / "other.md") << "# Other\n";

    ostrel_tui::app::App app(ostrel_core::app::Core{}, ostrel_tui::theme::Theme{});
    auto [warning, started] = app.core.start_on(Path(dir.string()), app.docs);
    app.take_in(std::move(started));
    ostrel_core::effects::Effects opened;
    app.core.open_into(Path("big.md"), true, app.docs, opened);
    app.take_in(std::move(opened));
    app.resize(200, 60);

    int builds = 0;
    app.page_maker = [&builds](ostrel_tui::app::App& a, const ostrel_core::workspace::Tab& tab,
                               std::size_t width) {
        ++builds;
        return ostrel_tui::app::build_page(a, tab, width);
    };
    const long faults = bench_timing::minor_faults();
    auto t0 = Clock::now();
    const auto page = app.page();
    const double first = ms_since(t0);
    const long first_faults = bench_timing::minor_faults() - faults;
    if (!page) {
        std::fprintf(stderr, "the note has no page\n");
        return 1;
    }
    std::printf("a note of 100000 lines (%zu bytes): %zu page rows, width %zu\n", text.size(),
                page->rows.size(), app.page_width());
    std::printf("  first build of the page          %9.1f ms (%ld page faults)\n", first, first_faults);

    const int frames = 100;
    double sum = 0, worst = 0;
    for (int i = 0; i < frames; ++i) {
        t0 = Clock::now();
        const auto again = app.page();
        const double ms = ms_since(t0);
        benchmark::DoNotOptimize(again.get());
        sum += ms;
        worst = std::max(worst, ms);
    }
    const double mean = sum / frames;
    std::printf("  page step, mean of %d frames    %9.4f ms (worst %.4f ms)   target <= 0.2 ms\n", frames,
                mean, worst);
    std::printf("  builds over the first build and %d frames: %d   target 1\n", frames, builds);

    const std::string note = (dir / "big.md").string();
    const std::string cat_cmd = "cat '" + note + "' >/dev/null";
    const double cat = bench_timing::best_ms(5, [&] { (void)!std::system(cat_cmd.c_str()); });
    std::printf("  peer: cat of the note             %9.3f ms   ratio page step / cat %.4f\n", cat,
                mean / cat);
    if (bench_timing::have("batcat")) {
        const std::string bat_cmd =
            "batcat --paging=never --color=always --style=plain --wrap=character "
            "--terminal-width=80 '" +
            note + "' >/dev/null";
        const double bat = bench_timing::best_ms(3, [&] { (void)!std::system(bat_cmd.c_str()); });
        std::printf("  peer: batcat of the note          %9.1f ms   ratio first build / batcat %.2f\n", bat,
                    first / bat);
    } else {
        std::printf("  peer: batcat not available: no comparison of the first build\n");
    }
    std::filesystem::remove_all(base);
    return mean <= 0.2 && builds == 1 ? 0 : 1;
}
