// The vault's link and text queries over a synthetic vault of 10,000 notes (about 40 MB), and taking up
// the watcher's reports of a git checkout. Targets: back_index <= 60 ms; search_lines for a word <= 250 ms
// the first time and no slower than `rg -i -F -c WORD` over the same folder (when rg is installed);
// unlinked_mentions <= 200 ms; taking 2,000 reported paths <= 150 ms without the reads of the notes.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/back_links.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

// The system's clock, moved on by hand so reports settle without waiting.
class Later final : public clock::Source {
  public:
    std::chrono::nanoseconds ahead{0};
    clock::SysTime wall() const override { return std::chrono::system_clock::now(); }
    clock::Instant instant() const override { return Clock::now() + ahead; }
    const date::time_zone* zone() const override { return nullptr; }
};

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The best wall time of some runs; the machine may be shared, so the thread's CPU time of the best run
// is printed beside it.
double last_cpu = 0;
template <class F>
double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        double c0 = cpu_ms();
        auto t0 = Clock::now();
        f();
        double t = ms_since(t0);
        if (t < best) {
            best = t;
            last_cpu = cpu_ms() - c0;
        }
    }
    return best;
}

}  // namespace

int main() {
    auto dir =
        std::filesystem::temp_directory_path() / ("quondel-queries-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    support::SynthVault made = support::make_vault(dir, 10000, 42);
    const paths::Path root(dir.string());
    const paths::Path real = note::canonical_or_self(root);
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, real, {}, docs).value) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    std::uint64_t text_bytes = 0;
    for (const auto& n : v.notes) text_bytes += n.text_size();
    std::printf("%zu notes (%.1f MB of note text), %zu other files, %zu folders\n", v.notes.size(),
                static_cast<double>(text_bytes) / 1e6, v.files.size(), v.folders.size());
    (void)v.link_index();

    // What resolving every link once costs, for comparison: the back-link table cannot be cheaper.
    std::size_t links = 0;
    auto ix = v.link_index();
    double resolve = best_ms(3, [&] {
        links = 0;
        for (const auto& n : v.notes) {
            for (const auto& l : n.links) {
                benchmark::DoNotOptimize(ix->resolve(l));
                ++links;
            }
        }
    });
    std::printf("  resolve all links  %8.1f ms  cpu %.1f ms (%zu links)\n", resolve, last_cpu, links);
    std::size_t targets = 0;
    double back = best_ms(5, [&] {
        ++v.backs_generation;
        targets = v.back_index()->size();
    });
    std::printf("  back_index         %8.1f ms  cpu %.1f ms (%zu targets; target 60 ms)\n", back, last_cpu,
                targets);

    const std::string word = "garden";
    std::size_t hit_notes = 0;
    double search = best_ms(3, [&] {
        ++v.change_count;
        hit_notes = v.search_lines(word)->size();
    });
    double search_cpu = last_cpu;
    double cached = best_ms(5, [&] { benchmark::DoNotOptimize(v.search_lines(word)); });
    std::printf("  search_lines       %8.1f ms  cpu %.1f ms (%zu notes hit; target 250 ms), cached %.4f ms\n",
                search, search_cpu, hit_notes, cached);
    if (std::system("command -v rg >/dev/null 2>&1") == 0) {
        std::string cmd = "rg -i -F -c '" + word + "' '" + dir.string() + "' >/dev/null";
        (void)!std::system(cmd.c_str());
        double rg = best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
        std::printf("  rg -i -F -c        %8.1f ms  ratio search_lines / rg %.2f\n", rg, search / rg);
    } else {
        std::printf("  rg not installed: no comparison\n");
    }

    const note::Note& named = v.notes[v.notes.size() / 2];
    std::size_t mentions = 0;
    double mention = best_ms(3, [&] {
        ++v.change_count;
        mentions = v.unlinked_mentions(named.path, named.name)->size();
    });
    std::printf("  unlinked_mentions  %8.1f ms  cpu %.1f ms (%zu notes mention \"%s\"; target 200 ms)\n",
                mention, last_cpu, mentions, named.name.c_str());

    // A git checkout: 2,000 changed paths reported at once.
    Later later;
    clock::Override use(later);
    auto t0 = Clock::now();
    v.watch_folder(real, {});
    double setup = ms_since(t0);
    if (!v.watch) {
        std::fprintf(stderr, "no watch: %s\n", v.watch_error.value_or("").c_str());
        return 1;
    }
    std::printf("  watch set-up       %8.1f ms  (%zu folders)\n", setup, v.folders.size() + 1);
    watch::Event checkout;
    for (std::size_t i = 0; i < 2000; ++i) checkout.paths.push_back(real / v.notes[i * 5].path);
    double take = 1e300;
    double all = 1e300;
    for (int run = 0; run < 3; ++run) {
        v.watch->deliver(checkout);
        later.ahead = {};
        auto t1 = Clock::now();
        auto first = v.watch->take(real, root);  // take-up alone: every path starts to settle
        double taking = ms_since(t1);
        later.ahead = std::chrono::milliseconds(300);
        t1 = Clock::now();
        auto ready = v.watch->take(real, root);
        take = std::min(take, taking + ms_since(t1));
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(ready);

        // The whole round through take_changes, reading every note (unchanged, so nothing reloads).
        v.watch->deliver(checkout);
        later.ahead = {};
        vault::Effects effects = v.take_changes(docs, {});
        later.ahead = std::chrono::milliseconds(300);
        t1 = Clock::now();
        effects = v.take_changes(docs, std::move(effects));
        all = std::min(all, ms_since(t1));
    }
    std::printf("  take 2,000 paths   %8.1f ms  (target 150 ms); with the reads of the notes %.1f ms\n", take,
                all);
    std::filesystem::remove_all(dir);
}
