// The vault's rows for bases over a synthetic vault of 10,000 notes (about 40 MB) and 1,000 other files,
// warm page cache. Targets: `base_index` built in full (after a scan) <= 50 ms; after one note's edit
// <= 1 ms. The first build, with no earlier rows to take text-derived parts from, is shown too. The edit
// is measured twice: with the previous index released (its row is replaced in place) and while a caller
// still holds it (the rows are copied first).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/rows.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of this thread in ms: on a machine shared with other work, wall time also counts waiting.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The best wall and CPU times of a measured call.
struct Best {
    double wall = 1e300;
    double cpu = 1e300;
    template <class F>
    void take(F&& f) {
        double c0 = cpu_ms();
        auto t0 = Clock::now();
        f();
        wall = std::min(wall, ms_since(t0));
        cpu = std::min(cpu, cpu_ms() - c0);
    }
};

// One note edited as the editor does it: new text, parsed again, recorded.
void edit(vault::Vault& v, std::size_t i, int round) {
    note::Note& n = v.notes[i];
    n.take_edit(n.text() + "\nedit " + std::to_string(round) + " #edited");
    n.reparse();
    v.edited(n.path);
}

}  // namespace

int main() {
    const std::size_t count = 10000;
    auto dir =
        std::filesystem::temp_directory_path() / ("quondel-base-rows-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    support::SynthVault made = support::make_vault(dir, count, 42);
    const paths::Path root(dir.string());
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    std::printf("%zu notes, %zu other files\n", v.notes.size(), v.files.size());

    Best cold;
    for (int i = 0; i < 3; ++i) {
        *v.base_rows.use() = {};  // as in a vault just opened: no rows to take over
        ++v.change_count;
        cold.take([&] { benchmark::DoNotOptimize(v.base_index()); });
    }
    std::printf("  base_index, first build         %8.2f ms (CPU %.2f ms)\n", cold.wall, cold.cpu);

    Best full;
    for (int i = 0; i < 7; ++i) {
        v.changes.use()->reset();  // as after a scan: the next call builds in full
        ++v.change_count;
        full.take([&] { benchmark::DoNotOptimize(v.base_index()); });
    }
    std::printf("  base_index, full build          %8.2f ms (CPU %.2f ms)   target <= 50 ms\n", full.wall,
                full.cpu);

    Best meta;
    std::vector<const paths::Path*> all;
    for (const auto& n : v.notes) all.push_back(&n.path);
    for (const auto& f : v.files) all.push_back(&f);
    for (int i = 0; i < 7; ++i)
        meta.take([&] { benchmark::DoNotOptimize(vault::files_meta(v.folder(), all)); });
    std::printf("  ... of which reading metadata   %8.2f ms (CPU %.2f ms)\n", meta.wall, meta.cpu);

    Best unchanged;
    for (int i = 0; i < 100; ++i) unchanged.take([&] { benchmark::DoNotOptimize(v.base_index()); });
    std::printf("  base_index, unchanged           %8.4f ms\n", unchanged.wall);

    Best released;
    Best held;
    for (int round = 0; round < 50; ++round) {
        const std::size_t i = (static_cast<std::size_t>(round) * 197) % v.notes.size();
        edit(v, i, round);
        std::shared_ptr<const bases::expr::Index> index;
        released.take([&] { index = v.base_index(); });
        edit(v, i, round + 1000);
        held.take([&] { benchmark::DoNotOptimize(v.base_index()); });
    }
    std::printf("  base_index, one note edited     %8.3f ms (CPU %.3f ms)   target <= 1 ms\n", released.wall,
                released.cpu);
    std::printf("  ... while a caller holds it     %8.3f ms (CPU %.3f ms)   the rows are copied\n", held.wall,
                held.cpu);
    std::filesystem::remove_all(dir);
}
