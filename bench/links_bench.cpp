// Link and tag scanning over every note of a 10,000-note synthetic vault held in memory, on one core.
// Target: at least 200 MB/s for links and tags together (release build). Also the fuzzy score of one
// picker keystroke over every note path.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/tags.hpp"
#include "support/synth_vault.hpp"

namespace {

// The vault is built on the first call and kept until the program ends, so references into it stay
// valid. The fixed seed keeps the input the same for every benchmark here.
const std::vector<support::SynthFile>& notes() {
    static const std::vector<support::SynthFile> all = support::make_notes(10000, 42);
    return all;
}

std::int64_t total_bytes() {
    std::int64_t n = 0;
    for (const auto& note : notes()) n += static_cast<std::int64_t>(note.text.size());
    return n;
}

// Call it after the timing loop, when the iteration count is final and summing the note sizes is
// no longer timed. The MB counter is a rate in millions of bytes: 10 passes over 20 MB in one
// second give 200, which compares directly with the target.
void report(benchmark::State& state, std::size_t found) {
    state.SetBytesProcessed(state.iterations() * total_bytes());
    state.counters["found"] = static_cast<double>(found);
    state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations() * total_bytes()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_Links(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        // Starting again from zero makes the reported count that of a single pass, whatever number
        // of iterations the library chooses.
        found = 0;
        for (const auto& note : notes()) found += ostrel_core::md::links(note.text).size();
        benchmark::DoNotOptimize(found);
    }
    report(state, found);
}

void BM_Tags(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& note : notes()) found += ostrel_core::md::tags_in(note.text).size();
        benchmark::DoNotOptimize(found);
    }
    report(state, found);
}

// Both scans read each note, but its bytes count once, so the rate is that of the pair: two scans
// of 400 MB/s each would give about 200 MB/s together.
void BM_LinksAndTags(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& note : notes()) {
            found += ostrel_core::md::links(note.text).size();
            found += ostrel_core::md::tags_in(note.text).size();
        }
        benchmark::DoNotOptimize(found);
    }
    report(state, found);
}

// One keystroke in a picker: the fuzzy score of a query against every note path of the vault.
void BM_FuzzyPaths(benchmark::State& state) {
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto& note : notes()) matched += ostrel_core::md::fuzzy("tpc1nt7", note.path).has_value();
        benchmark::DoNotOptimize(matched);
    }
    // Items are the paths tried, matching or not.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(notes().size()));
    state.counters["matched"] = static_cast<double>(matched);
}

// The same over names with letters outside ASCII, which take the full lower-case mapping.
void BM_FuzzyNonAscii(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static list is built once, ahead of the timed loop.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // The literal is split after the first letter because a hex escape takes every hex digit
        // that follows, and the "be" of the next word would be read as part of it. The query below
        // is split for the same reason.
        for (const auto& note : notes())
            out.push_back(std::string("\xC3\x9C"
                                      "bersicht \xC3\x84RGER ") +
                          note.path);
        return out;
    }();
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto& name : names)
            matched += ostrel_core::md::fuzzy(
                           "\xC3\xBC"
                           "bnt7",
                           name)
                           .has_value();
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
    state.counters["matched"] = static_cast<double>(matched);
}

BENCHMARK(BM_Links)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinksAndTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuzzyPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuzzyNonAscii)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Printing the size also builds the vault before any benchmark runs; otherwise the first call
    // to `notes()` would fall inside a timed loop.
    std::printf("synthetic vault: %zu notes, %.1f MB\n", notes().size(),
                static_cast<double>(total_bytes()) / 1e6);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows, so whatever is left is a mistake and ends the run
    // before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
