// Editing speed and memory of the editor widget: single-character inserts into a large note, each its
// own undo step, and full undo and redo stacks over a 5 MB note.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "termkit/buffer.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/state/state.hpp"
#include "tevrol/view/view.hpp"

namespace {

using namespace tevrol;

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

Lines note(std::size_t rows, std::size_t width) {
    std::vector<Line> v;
    v.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        Line l(width, U'a');
        for (std::size_t c = 0; c < width; c += 7) l[c] = U' ';
        v.push_back(std::move(l));
    }
    return Lines(std::move(v));
}

// 10,000 inserts at random places of a 100,000-line note, each taking its undo snapshot first.
void BM_InsertsWithSnapshots(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        state::EditorState s(note(100'000, 50));
        std::mt19937 rng(1);
        st.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10'000; ++i) {
            s.cursor = {rng() % 100'000, rng() % 50};
            s.capture();
            actions::Action(actions::InsertChar{U'x'}).execute(s);
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(s.lines.size());
        st.counters["total_s"] = secs;
        st.counters["peak_rss_MB"] = peak_rss_mb();
        std::printf("10,000 inserts with snapshots into 100,000 lines: %.3f s, peak RSS %.1f MB\n", secs,
                    peak_rss_mb());
    }
}
BENCHMARK(BM_InsertsWithSnapshots)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 5 MB note (100,000 lines of 50 characters) with full undo and redo stacks: 100 snapshots each.
void BM_FullStacksOfALargeNote(benchmark::State& st) {
    for (auto _ : st) {
        state::EditorState s(note(100'000, 50));
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            s.cursor = {static_cast<std::size_t>(i) * 499, 3};
            s.execute_recorded(actions::DeleteCharForward{1});
        }
        for (int i = 0; i < 100; ++i) s.undo();
        // Changes that keep the redo stack (as the application's own edits of the text may), each
        // with a snapshot of its own, so that both stacks are full.
        for (int i = 0; i < 100; ++i) {
            s.undo_stack.push({s.lines, s.cursor});
            s.lines.edit(static_cast<std::size_t>(i) * 991).push_back(U'y');
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.counters["total_s"] = secs;
        st.counters["peak_rss_MB"] = peak_rss_mb();
        std::printf("5 MB note with %zu undo and %zu redo snapshots: %.3f s, peak RSS %.1f MB\n",
                    s.undo_stack.size(), s.redo_stack.size(), secs, peak_rss_mb());
    }
}
BENCHMARK(BM_FullStacksOfALargeNote)->Iterations(1)->Unit(benchmark::kMillisecond);

// Typing in Insert mode through the key path: 10,000 characters.
void BM_TypingInInsertMode(benchmark::State& st) {
    state::EditorState s(note(100'000, 50));
    s.cursor = {50'000, 10};
    actions::Action(actions::SwitchMode{state::EditorMode::Insert}).execute(s);
    for (auto _ : st) s.execute_recorded(actions::InsertChar{U'x'});
}
BENCHMARK(BM_TypingInInsertMode);

// One frame of a 200 x 60 editor over a 100,000-line note with long wrapped lines and highlights, the
// cursor jumping between the middle and the end of the text.
void BM_DrawFrame(benchmark::State& st) {
    state::EditorState s(note(100'000, 300));
    std::vector<state::Highlight> marks;
    for (std::size_t r = 0; r < 100'000; r += 3)
        marks.push_back({{r, 0}, {r, 20}, termkit::Style{}.with_fg(termkit::Color::cyan)});
    s.set_highlights(std::move(marks));
    s.view.line_numbers = state::view::LineNumbers::Relative;
    termkit::Rect area{0, 0, 200, 60};
    termkit::Buffer buf(area);
    std::size_t i = 0;
    for (auto _ : st) {
        s.cursor = {i++ % 2 ? std::size_t{99'999} : std::size_t{50'000}, 150};
        view::EditorView(s).render(area, buf);
        benchmark::DoNotOptimize(buf.cells().data());
    }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

// Finding every place of a word, in any case, in the 100,000-line note the frame benchmark draws (one row
// in 50 holds it).
void BM_SearchWord(benchmark::State& st) {
    Lines lines = note(100'000, 300);
    std::vector<Line> rows;
    rows.reserve(lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) {
        Line l = lines[r];
        if (r % 50 == 0) {
            const std::u32string word = U"Garden";
            std::copy(word.begin(), word.end(), l.begin() + 100);
        }
        rows.push_back(std::move(l));
    }
    const Lines text(std::move(rows));
    for (auto _ : st) {
        auto hits = text.find(U"garden");
        benchmark::DoNotOptimize(hits.data());
        if (hits.size() != 2'000) st.SkipWithError("wrong number of matches");
    }
}
BENCHMARK(BM_SearchWord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
