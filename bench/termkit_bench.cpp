// The cost of a frame: diffing two 200×60 buffers of mixed styled text and encoding the difference as
// terminal output, and the bytes a frame with one changed cell writes.
#include <benchmark/benchmark.h>

#include <string>

#include "termkit/buffer.hpp"
#include "termkit/frame_writer.hpp"
#include "termkit/paragraph.hpp"

namespace {

using namespace termkit;

constexpr Rect screen{0, 0, 200, 60};

// A screen of prose in varied styles, with some wide characters and accents, as a note view shows it.
Buffer mixed_frame(unsigned seed) {
    static const char* const words[] = {"the",      "quick", "brown", "fox",      "jumps",
                                        "over",     "lazy",  "dogs",  "Markdown", "notes",
                                        "[[link]]", "#tag",  "中文",  "café",     "**bold**"};
    static const Style styles[] = {
        Style{},
        Style{}.with_fg(Color::cyan),
        Style{}.with_fg(Color::rgb(250, 204, 21)).added(Modifier::Bold),
        Style{}.with_fg(Color::indexed(244)).added(Modifier::Dim),
        Style{}.with_fg(Color::blue).added(Modifier::Underlined).with_underline_color(Color::rgb(10, 20, 30)),
        Style{}.with_bg(Color::rgb(16, 17, 22)).with_fg(Color::white),
        Style{}.added(Modifier::Italic),
    };
    Buffer buf(screen);
    unsigned r = seed;
    // A linear congruential generator whose unsigned arithmetic wraps by definition. It returns
    // bits 16 to 30, a value from 0 to 32767, because the low bits of such a generator repeat
    // after short periods.
    const auto next = [&] { return r = r * 1103515245u + 12345u, (r >> 16) & 0x7FFF; };
    for (std::uint16_t y = 0; y < screen.height; ++y) {
        std::uint16_t x = 0;
        while (x < screen.width) {
            // 15 and 7 are the lengths of `words` and `styles`; change them together with the
            // arrays.
            const Position end = buf.put(x, y, words[next() % 15], styles[next() % 7]);
            // If `put` did not advance, the row is ended, as the loop would otherwise never
            // finish. If it did, one cell is left as a gap: an end at 3 starts the next word at 4.
            x = end.x == x ? screen.width : static_cast<std::uint16_t>(end.x + 1);
        }
    }
    return buf;
}

void BM_FullFrameDiffAndEncode(benchmark::State& state) {
    const Buffer shown = mixed_frame(1);
    const Buffer next = mixed_frame(2);
    FrameWriter writer;
    std::string out;
    // Reserved outside the timed loop, so that growing the string does not count towards the
    // frame.
    out.reserve(1 << 20);
    for (auto _ : state) {
        out.clear();
        // Every iteration invalidates the writer first, so that none builds on what the previous
        // one left in it.
        writer.invalidate();
        writer.write(shown, next, std::nullopt, out);
        benchmark::DoNotOptimize(out.data());
    }
    // `out` is cleared in each iteration, so this is the size of the last frame and not a sum.
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullFrameDiffAndEncode)->Unit(benchmark::kMicrosecond);

void BM_FullRepaintFromBlank(benchmark::State& state) {
    const Buffer blank(screen);
    const Buffer next = mixed_frame(3);
    FrameWriter writer;
    std::string out;
    out.reserve(1 << 20);
    for (auto _ : state) {
        out.clear();
        writer.invalidate();
        writer.write(blank, next, std::nullopt, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullRepaintFromBlank)->Unit(benchmark::kMicrosecond);

void BM_OneCellChange(benchmark::State& state) {
    const Buffer shown = mixed_frame(4);
    // Starts as a copy, so the one `put` below is the only source of difference.
    Buffer next = shown;
    next.put(100, 30, "X", Style{}.with_fg(Color::rgb(200, 100, 50)).added(Modifier::Bold));
    FrameWriter writer;
    std::string out;
    writer.write(Buffer(screen), shown, std::nullopt, out);  // the terminal shows `shown`
    for (auto _ : state) {
        // The writer is not invalidated here, unlike in the full-frame benchmarks: it keeps its
        // state from the write above and from earlier iterations.
        out.clear();
        writer.write(shown, next, Position{10, 5}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_OneCellChange)->Unit(benchmark::kMicrosecond);

void BM_DrawWrappedParagraph(benchmark::State& state) {
    std::string text;
    // Each repeat takes 48 columns with the two wide characters counted double, so 400 make 19,200
    // against the screen's 12,000 cells, and the text runs past the last row.
    for (int i = 0; i < 400; ++i) text += "Some words of a note, with café and 中文 in it. ";
    Paragraph p{Text::raw(text), {}, Wrap{}, 0};
    Buffer buf(screen);
    for (auto _ : state) {
        buf.reset();
        p.render(screen, buf);
        benchmark::DoNotOptimize(buf.cells().data());
    }
}
BENCHMARK(BM_DrawWrappedParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
