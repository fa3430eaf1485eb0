// The rows of the command palette and of the quick switcher as the shell builds them for every key typed
// (`pick::items`, nothing kept between builds), over the synthetic vault of 10,000 notes with 2,000 other
// files, for queries typed one character at a time. Target: <= 3 ms per build, the worst query included.
// The peer figure is `fzf --filter q` over the same labels (the switcher's notes and files), per query, in
// the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    namespace pick = ostrel_tui::pick;
    namespace picking = ostrel_tui::picking;
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-picker-rows-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    std::filesystem::create_directories(base / "home");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ::setenv("HOME", (base / "home").c_str(), 1);
    ostrel_core::fs::set_durable(false);

    support::VaultOptions options;
    options.other_files = 2000;
    const auto dir = base / "vault";
    (void)support::make_vault(dir, options);

    ostrel_tui::app::App app(ostrel_core::app::Core{}, ostrel_tui::theme::Theme{});
    auto [warning, effects] = app.core.start_on(ostrel_core::paths::Path(dir.string()), app.docs);
    app.take_in(std::move(effects));
    if (app.core.vault.folder() == nullptr) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }

    const auto list = base / "labels.txt";
    {
        std::ofstream out(list);
        for (const ostrel_core::note::Note& n : app.core.vault.notes) out << n.name << '\n';
        for (const ostrel_core::paths::Path& f : app.core.vault.files) out << f.file_name() << '\n';
    }

    // What a user types, one key at a time: every prefix is one build.
    const std::vector<std::string> typed = {"meeting notes", "tsk", "open set", "xqzj"};
    const bool fzf = bench_timing::have("fzf");
    std::vector<double> palette, switcher, theirs;
    std::size_t rows = 0;
    std::printf("%-16s %12s %12s %10s\n", "query", "palette ms", "switcher ms", "fzf ms");
    for (const std::string& word : typed) {
        for (std::size_t n = 0; n <= word.size(); ++n) {
            const std::string q = word.substr(0, n);
            const pick::Picker commands{pick::Field(q), pick::PKind(pick::PickKind::Commands), 0};
            const pick::Picker files{pick::Field(q), pick::PKind(pick::PickKind::Switcher), 0};
            const double p = bench_timing::best_ms(5, [&] {
                auto got = picking::items(app, commands);
                rows += got.size();
                benchmark::DoNotOptimize(got);
            });
            const double s = bench_timing::best_ms(5, [&] {
                auto got = picking::items(app, files);
                rows += got.size();
                benchmark::DoNotOptimize(got);
            });
            palette.push_back(p);
            switcher.push_back(s);
            double peer = 0;
            if (fzf) {
                const std::string cmd = "fzf --filter '" + q + "' < '" + list.string() + "' > /dev/null";
                peer = bench_timing::best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
                theirs.push_back(peer);
            }
            std::printf("%-16s %12.3f %12.3f %10.2f\n", ("\"" + q + "\"").c_str(), p, s, peer);
        }
    }
    const double worst = std::max(*std::ranges::max_element(palette), *std::ranges::max_element(switcher));
    std::printf("%zu notes, %zu other files\n", app.core.vault.notes.size(), app.core.vault.files.size());
    std::printf(
        "  palette rows, median  %6.3f ms   switcher rows, median  %6.3f ms   worst %6.3f ms (target <= 3)\n",
        median(palette), median(switcher), worst);
    if (fzf) {
        std::printf("  fzf --filter, median  %6.2f ms   ratio switcher/fzf %.2f\n", median(theirs),
                    median(switcher) / median(theirs));
    } else {
        std::printf("  fzf not installed: no peer figure\n");
    }
    std::filesystem::remove_all(base);
    return rows > 0 ? 0 : 1;
}
