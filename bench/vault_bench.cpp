// Opening and scanning a synthetic vault of 10,000 notes (about 40 MB) and of 50,000 notes, with a warm
// page cache, against the time `find VAULT -name '*.md' -exec cat {} + >/dev/null` takes in the same run.
// Targets: open 10,000 notes <= 0.5 s and <= 5x the cat time, 50,000 notes <= 2.5 s; a rescan with nothing
// changed <= 100 ms for 10,000 notes; building the link index <= 25 ms; resolve <= 300 ns on average;
// a 10,000-note vault costs at most 2.5x its text size in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

// CPU time of the whole process (all threads), which a busy machine disturbs less than wall time.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <class F>
double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, ms_since(t0));
    }
    return best;
}

std::size_t rss_bytes() {
    std::ifstream in("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t peak_rss_bytes() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<std::size_t>(ru.ru_maxrss) * 1024;
}

// Every file of the synthetic vault an hour old, so that the scan may trust unchanged notes.
void age_files(const std::filesystem::path& dir, const support::SynthVault& made) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    for (const auto& p : made.paths) utimensat(AT_FDCWD, (dir / p).c_str(), times, 0);
}

std::uint64_t note_bytes(const vault::Vault& v) {
    std::uint64_t n = 0;
    for (const auto& note : v.notes) n += note.text_size();
    return n;
}

double cat_ms(const std::filesystem::path& dir) {
    std::string cmd = "find '" + dir.string() + "' -name '*.md' -exec cat {} + >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "find/cat failed\n");  // warms the cache
    return best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
}

void run(std::size_t count, bool details) {
    auto dir = std::filesystem::temp_directory_path() / ("quondel-vault-bench-" + std::to_string(count));
    std::filesystem::remove_all(dir);
    support::SynthVault made = support::make_vault(dir, count, 42);
    age_files(dir, made);
    const paths::Path root(dir.string());
    const paths::Path real = note::canonical_or_self(root);
    support::NoDocs docs;

    double cat = cat_ms(dir);
    malloc_trim(0);
    std::size_t rss_before = rss_bytes();
    double open = 1e300;
    double open_cpu = 1e300;
    std::size_t rss_open = 0;
    std::uint64_t text_bytes = 0;
    for (int i = 0; i < 3; ++i) {
        vault::Vault v;
        auto t0 = Clock::now();
        double c0 = cpu_ms();
        auto [ok, effects] = v.open_in(root, real, {}, docs);
        double t = ms_since(t0);
        open_cpu = std::min(open_cpu, cpu_ms() - c0);
        if (!ok) {
            std::fprintf(stderr, "opening failed\n");
            std::exit(1);
        }
        open = std::min(open, t);
        rss_open = std::max(rss_open, rss_bytes());
        text_bytes = note_bytes(v);
        benchmark::DoNotOptimize(effects);
    }
    std::printf("%zu notes (%.1f MB of note text, %zu files in all)\n", count,
                static_cast<double>(text_bytes) / 1e6, made.paths.size());
    std::printf(
        "  open_in            %8.1f ms   (%.1f ms CPU in all threads)   find+cat %.1f ms   ratio %.2f\n",
        open, open_cpu, cat, open / cat);
    if (!details) {
        std::filesystem::remove_all(dir);
        return;
    }

    vault::Vault v;
    (void)v.open_in(root, real, {}, docs);
    std::size_t rss_held = rss_bytes() - rss_before;
    std::printf("  memory             %8.1f MB held (%.2fx the note text), peak RSS %.1f MB\n",
                static_cast<double>(rss_held) / 1e6,
                static_cast<double>(rss_held) / static_cast<double>(text_bytes),
                static_cast<double>(peak_rss_bytes()) / 1e6);

    double rescan = best_ms(5, [&] { benchmark::DoNotOptimize(v.rescan()); });
    std::printf("  rescan, unchanged  %8.1f ms\n", rescan);

    double build = best_ms(5, [&] {
        auto ix = index::LinkIndex::make(v.notes, v.files);
        benchmark::DoNotOptimize(ix);
    });
    std::printf("  LinkIndex build    %8.1f ms\n", build);

    auto ix = v.link_index();
    std::vector<std::string> links;
    for (const auto& n : v.notes) {
        for (const std::string_view l : n.links) links.emplace_back(l);
    }
    std::size_t found = 0;
    double all = best_ms(3, [&] {
        found = 0;
        for (const auto& l : links) found += ix->resolve(l).has_value();
    });
    std::printf("  resolve            %8.1f ns on average over %zu links (%zu found)\n",
                all * 1e6 / static_cast<double>(links.size()), links.size(), found);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    bool large = !(argc > 1 && std::string(argv[1]) == "--small");
    run(10000, true);
    if (large) run(50000, false);
}
