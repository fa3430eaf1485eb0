// Starting the application core on the synthetic vault of 10,000 notes with a session of 10 tabs, and its
// first tick, against opening the same vault alone (the same steps: saving, watcher, recovery) in the same
// run, each run of the core right after a plain open; find+cat over the notes is printed as the peer figure.
// Targets: the core's own work (start and first tick less the vault open) <= 20 ms; the whole <= 1.2x the
// vault open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/scan.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void age_files(const std::filesystem::path& dir, const support::SynthVault& made) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    for (const auto& p : made.paths) utimensat(AT_FDCWD, (dir / p).c_str(), times, 0);
}

}  // namespace

int main() {
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-core-start-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    // The binding records and recovery folders of the run go to a folder of its own, not the user's.
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    fs::set_durable(false);

    const auto dir = base / "vault";
    support::SynthVault made = support::make_vault(dir, 10000, 42);
    age_files(dir, made);
    const paths::Path root(dir.string());
    const paths::Path real = note::canonical_or_self(root);
    support::NoDocs docs;

    // Ten notes spread over the vault, the fifth current.
    std::string session = "4";
    for (std::size_t i = 0; i < 10; ++i) {
        session += "\nlive\t" + made.paths[i * 997 % 10000].generic_string();
    }
    settings::Settings s;
    s.vault = root;
    s.vaults = {root};
    s.sessions[root] = session;
    // The start reads them from the settings folder of the run, as the program does.
    std::filesystem::create_directories(base / "data" / "Quondel");
    if (std::FILE* f = std::fopen((base / "data" / "Quondel" / "settings.json").c_str(), "w")) {
        const std::string text = s.to_json();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    const std::string cat_cmd = "find '" + dir.string() + "' -name '*.md' -exec cat {} + >/dev/null";
    (void)!std::system(cat_cmd.c_str());  // warms the page cache
    double cat = 1e300, open = 1e300, whole = 1e300, first_tick = 0;
    std::size_t tabs = 0;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        (void)!std::system(cat_cmd.c_str());
        cat = std::min(cat, ms_since(t0));

        {
            vault::Vault v;
            t0 = Clock::now();
            auto opened = v.open_in(root, real, {}, docs);
            open = std::min(open, ms_since(t0));
            benchmark::DoNotOptimize(opened);
            if (!opened.value) {
                std::fprintf(stderr, "opening failed\n");
                return 1;
            }
        }

        // Right after the plain open, so that both see the same load of the shared machine.
        app::Core core;
        t0 = Clock::now();
        auto started = core.start_on(root, docs);
        const double start_ms = ms_since(t0);
        auto ticked = core.tick(Clock::now(), docs);
        const double all_ms = ms_since(t0);
        if (all_ms < whole) {
            whole = all_ms;
            first_tick = all_ms - start_ms;
        }
        benchmark::DoNotOptimize(started);
        benchmark::DoNotOptimize(ticked);
        tabs = core.workspace.tabs.size();
    }
    std::printf("10000 notes, a session of %zu tabs\n", tabs);
    std::printf("  vault open alone         %8.1f ms   find+cat %.1f ms   ratio %.2f\n", open, cat,
                open / cat);
    std::printf("  start_on + first tick    %8.1f ms   ratio to the vault open %.2f (target <= 1.2)\n", whole,
                whole / open);
    std::printf("  of which the first tick  %8.1f ms\n", first_tick);
    std::printf("  the core's own work      %8.1f ms   (target <= 20 ms)\n", whole - open);
    std::filesystem::remove_all(base);
    return tabs == 10 ? 0 : 1;
}
