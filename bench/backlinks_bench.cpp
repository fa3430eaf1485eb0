// The right sidebar's backlinks of the most linked note of the synthetic vault of 10,000 notes: the list
// with its context lines made the first time the note is shown (the vault's link table already built, as
// it is once the vault is open), then what each frame costs once the list is kept. Targets: first build
// <= 50 ms; a frame's rows with the list kept cost no more than reading the cache. The peer figure is
// `rg -l -F '[[Name'` over the same folder (the notes that name the note in a link), in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/back_links.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/right/rows.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

int main() {
    namespace right = ostrel_tui::right;
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-backlinks-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    std::filesystem::create_directories(base / "home");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ::setenv("HOME", (base / "home").c_str(), 1);
    ostrel_core::fs::set_durable(false);
    const auto dir = base / "vault";
    (void)support::make_vault(dir, support::VaultOptions{});

    ostrel_tui::app::App app(ostrel_core::app::Core{}, ostrel_tui::theme::Theme{});
    auto [warning, effects] = app.core.start_on(ostrel_core::paths::Path(dir.string()), app.docs);
    app.take_in(std::move(effects));
    const ostrel_core::vault::Vault& vault = app.core.vault;
    if (vault.folder() == nullptr) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }

    // The most linked note, by the vault's own table (built here, as opening the vault's views does).
    const auto table = vault.back_index();
    ostrel_core::paths::Path most;
    std::size_t links = 0;
    for (std::size_t k = 0; k < table->size(); ++k) {
        const ostrel_core::paths::Path target(table->target(k));
        if (table->from(k).size() > links && vault.note(target) != nullptr) {
            most = target;
            links = table->from(k).size();
        }
    }
    const ostrel_core::note::Note& note = *vault.note(most);
    ostrel_core::effects::Effects opened;
    app.core.open_into(most, true, app.docs, opened);
    app.take_in(std::move(opened));
    app.right_shown = true;
    app.right_view = ostrel_tui::app::RightView::Backlinks;
    std::printf("%zu notes; the most linked note \"%s\" has %zu backlinks\n", vault.notes.size(),
                note.name.c_str(), links);

    std::size_t made = 0;
    const double first = bench_timing::best_ms(5, [&] {
        app.right_cache.reset();
        made = ostrel_tui::app::backlinks(app, most)->size();
    });
    const double first_cpu = bench_timing::last_cpu;
    std::printf("  backlinks, first build    %8.2f ms  cpu %.2f ms (%zu with context lines; target 50 ms)\n",
                first, first_cpu, made);
    // The same after an edit elsewhere, when the vault's own link table is made again as well.
    const double cold = bench_timing::best_ms(5, [&] {
        ++app.core.vault.backs_generation;
        app.right_cache.reset();
        made = ostrel_tui::app::backlinks(app, most)->size();
    });
    std::printf("  with the link table anew  %8.2f ms  cpu %.2f ms\n", cold, bench_timing::last_cpu);

    // A frame: the sidebar's rows with the backlinks kept and the unlinked mentions from the vault's cache.
    (void)right::rows(app);
    std::size_t rows = 0;
    const double frame = bench_timing::best_ms(50, [&] {
        auto r = right::rows(app);
        rows = r.rows.size();
        benchmark::DoNotOptimize(r);
    });
    const double hit =
        bench_timing::best_ms(50, [&] { benchmark::DoNotOptimize(ostrel_tui::app::backlinks(app, most)); });
    std::printf("  rows of a frame, kept     %8.3f ms  (%zu rows); the cache look-up alone %.4f ms\n", frame,
                rows, hit);

    if (bench_timing::have("rg")) {
        std::string name = note.name;
        std::string quoted;
        for (char c : "[[" + name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        const std::string cmd = "rg -l -F '" + quoted + "' '" + dir.string() + "' >/dev/null";
        (void)!std::system(cmd.c_str());
        const double rg = bench_timing::best_ms(5, [&] { (void)!std::system(cmd.c_str()); });
        std::printf(
            "  rg -l -F '[[Name'         %8.2f ms  ratio first build / rg %.4f; with the table / rg %.3f; "
            "kept frame / rg %.6f\n",
            rg, first / rg, cold / rg, frame / rg);
    } else {
        std::printf("  rg not installed: no comparison\n");
    }
    std::filesystem::remove_all(base);
}
