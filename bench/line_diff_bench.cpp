// The line comparison of the recovery view on long notes (release build). Targets: two 10,000-line notes
// differing in one line within 1 ms; a changed middle of 2,000 x 2,000 lines within 40 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "ostrel_core/snapshots/diff.hpp"

namespace {

// `count` lines of note-like text, numbered from `first`, with `tag` in each line.
std::string lines(int first, int count, const char* tag) {
    std::string out;
    for (int i = first; i < first + count; ++i) {
        out += "- [ ] task " + std::to_string(i) + " " + tag + " with a [[link " + std::to_string(i % 97) +
               "]] and some words to make it look like a note\n";
    }
    return out;
}

void BM_OneLineChanged(benchmark::State& state) {
    std::string a = lines(0, 5000, "same") + "the old line\n" + lines(5001, 4999, "same");
    std::string b = lines(0, 5000, "same") + "the new line\n" + lines(5001, 4999, "same");
    std::size_t n = 0;
    for (auto _ : state) {
        n = ostrel_core::snapshots::line_diff(a, b).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["lines"] = static_cast<double>(n);
}
BENCHMARK(BM_OneLineChanged)->Unit(benchmark::kMillisecond);

void BM_ChangedMiddle2000x2000(benchmark::State& state) {
    // Every other line of the middle is shared, so the table has real work to do; the first and last
    // lines differ, so the middle is 2,000 lines on both sides.
    std::string middle_a, middle_b;
    for (int i = 0; i < 2000; ++i) {
        bool shared = i % 2 == 1 && i != 1999;
        middle_a += lines(i, 1, shared ? "shared" : "before");
        middle_b += lines(i, 1, shared ? "shared" : "after");
    }
    std::string head = lines(100000, 1000, "head"), tail = lines(200000, 1000, "tail");
    std::string a = head + middle_a + tail, b = head + middle_b + tail;
    std::size_t n = 0;
    for (auto _ : state) {
        n = ostrel_core::snapshots::line_diff(a, b).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["lines"] = static_cast<double>(n);
}
BENCHMARK(BM_ChangedMiddle2000x2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
