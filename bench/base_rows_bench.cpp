// The vault's rows for bases over a synthetic vault of 10,000 notes (about 40 MB) and 1,000 other files,
// warm page cache. Targets: `base_index` built in full (after a scan) <= 50 ms; after one note's edit
// <= 1 ms. The first build, with no earlier rows to take text-derived parts from, is shown too. The edit
// is measured twice: with the previous index released (its row is replaced in place) and while a caller
// still holds it (the rows are copied first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

// Open documents that hold nothing: the benchmark opens no canvas or script.
struct NoDocs : vault::write::Docs {
    bool open(const paths::Path&) override { return false; }
    std::optional<std::string> text(const paths::Path&) override { return std::nullopt; }
    bool unsaved(const paths::Path&) override { return false; }
    bool busy(const paths::Path&) override { return false; }
    std::vector<paths::Path> paths() override { return {}; }
    std::vector<paths::Path> hand_over() override { return {}; }
    void reload(const paths::Path&, std::string_view) override {}
    void forget(const paths::Path&) override {}
    void release(const paths::Path&) override {}
    void clear() override {}
    void moved(const vault::write::MoveFn&) override {}
    std::vector<paths::Path> recard(const vault::write::RecardFn&) override { return {}; }
    void hold(const paths::Path&, const canvas::Doc&) override {}
    void show_canvas(const paths::Path&, const canvas::Doc&) override {}
    void show_base(const paths::Path&, const bases::Base&) override {}
    void show_script(const paths::Path&, std::string_view) override {}
    std::vector<paths::Path> shown_elsewhere() override { return {}; }
};

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One note edited as the editor does it: new text, parsed again, recorded.
void edit(vault::Vault& v, std::size_t i, int round) {
    note::Note& n = v.notes[i];
    n.take_edit(n.text + "\nedit " + std::to_string(round) + " #edited");
    n.reparse();
    v.edited(n.path);
}

}  // namespace

int main() {
    const std::size_t count = 10000;
    auto dir = std::filesystem::temp_directory_path() / "quondel-base-rows-bench";
    std::filesystem::remove_all(dir);
    support::SynthVault made = support::make_vault(dir, count, 42);
    const paths::Path root(dir.string());
    NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).first) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    std::printf("%zu notes, %zu other files\n", v.notes.size(), v.files.size());

    double cold = 1e300;
    for (int i = 0; i < 3; ++i) {
        *v.base_rows.use() = {};  // as in a vault just opened: no rows to take over
        ++v.change_count;
        auto t0 = Clock::now();
        auto index = v.base_index();
        cold = std::min(cold, ms_since(t0));
        benchmark::DoNotOptimize(index);
    }
    std::printf("  base_index, first build         %8.2f ms\n", cold);

    double full = 1e300;
    for (int i = 0; i < 7; ++i) {
        v.changes.use()->reset();  // as after a scan: the next call builds in full
        ++v.change_count;
        auto t0 = Clock::now();
        auto index = v.base_index();
        full = std::min(full, ms_since(t0));
        benchmark::DoNotOptimize(index);
    }
    std::printf("  base_index, full build          %8.2f ms   (target <= 50 ms)\n", full);

    double unchanged = 1e300;
    for (int i = 0; i < 100; ++i) {
        auto t0 = Clock::now();
        auto index = v.base_index();
        unchanged = std::min(unchanged, ms_since(t0));
        benchmark::DoNotOptimize(index);
    }
    std::printf("  base_index, unchanged           %8.4f ms\n", unchanged);

    double released = 1e300;
    double held = 1e300;
    for (int round = 0; round < 50; ++round) {
        const std::size_t i = (static_cast<std::size_t>(round) * 197) % v.notes.size();
        edit(v, i, round);
        auto t0 = Clock::now();
        auto index = v.base_index();
        released = std::min(released, ms_since(t0));
        benchmark::DoNotOptimize(index);

        edit(v, i, round + 1000);
        t0 = Clock::now();
        auto next = v.base_index();
        held = std::min(held, ms_since(t0));
        benchmark::DoNotOptimize(next);
    }
    std::printf("  base_index, one note edited     %8.3f ms   (target <= 1 ms)\n", released);
    std::printf("  ... while a caller holds it     %8.3f ms   (the rows are copied)\n", held);
    std::filesystem::remove_all(dir);
}
