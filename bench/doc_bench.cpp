// The reading model's speed: block parsing and inline spans over a large synthetic set of notes (bytes per
// second on one core), and the editor's source marks for a window deep inside a long note (time per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/md/doc/doc.hpp"
#include "ostrel_core/md/source_marks.hpp"
#include "ostrel_core/md/span.hpp"
#include "support/synth_vault.hpp"

namespace {

namespace md = ostrel_core::md;

const std::vector<support::SynthFile>& notes() {
    static const auto set = support::make_notes(10000, 42);
    return set;
}

void split(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

void BM_ParseAndSpans(benchmark::State& state) {
    const auto& set = notes();
    std::size_t bytes = 0;
    for (const auto& n : set) bytes += n.text.size();
    std::vector<std::string_view> lines;
    std::vector<md::Span> spans;
    for (auto _ : state) {
        for (const auto& n : set) {
            split(n.text, lines);
            const auto blocks = md::doc::parse(lines);
            benchmark::DoNotOptimize(blocks.data());
            for (const auto line : lines) {
                md::spans_into(line, spans);
                benchmark::DoNotOptimize(spans.data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ParseAndSpans)->Unit(benchmark::kMillisecond);

void BM_SourceMarksDeepWindow(benchmark::State& state) {
    // One long note made of the bodies of many generated notes.
    std::string text = "---\ntitle: long\n---\n";
    std::size_t lines = 3;
    for (const auto& n : notes()) {
        if (lines >= 40000) break;
        auto body = std::string_view(n.text);
        if (const auto close = body.find("\n---\n", 3); body.starts_with("---\n") && close != body.npos) {
            body.remove_prefix(close + 5);
        }
        text += body;
        for (const char c : body) lines += c == '\n';
    }
    std::vector<md::SourceMark> marks;
    for (auto _ : state) {
        md::source_marks_into(text, 20000, 20060, marks);
        benchmark::DoNotOptimize(marks.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SourceMarksDeepWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
