// Fuzz entry point for the reading model: the block parser, inline spans, source marks, and the math and
// chart readers behind them, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel_core/mathtext/mathtext.hpp"
#include "ostrel_core/md/doc/doc.hpp"
#include "ostrel_core/md/find.hpp"
#include "ostrel_core/md/footnote.hpp"
#include "ostrel_core/md/source_marks.hpp"
#include "ostrel_core/md/span.hpp"
#include "ostrel_core/mermaid/chart.hpp"

// Results are thrown away, so an input fails only through a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    // Splits at each '\n' and drops it; "a\n" gives "a" and "". Even empty input gives one empty
    // line, which keeps the lines.front() calls below valid.
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        // May equal the text's size after a final '\n'; substr accepts that position and gives an
        // empty view.
        start = end + 1;
    }
    namespace md = ostrel_core::md;
    for (const auto base : {std::size_t{0}, std::size_t{3}}) (void)md::doc::parse(lines, base);
    // One vector serves all lines, so later calls may be handed one that already holds spans.
    std::vector<md::Span> spans;
    for (const auto line : lines) {
        md::spans_into(line, spans);
        (void)md::strip_block_id(line);
    }
    (void)md::source_marks(text, lines.size() / 2, lines.size());
    (void)md::footnote_num(lines, lines.front());
    (void)md::inline_note_index(lines, lines.front());
    (void)md::find_ranges(text, lines.front());
    (void)md::doc::embed_range(text, lines, lines.front());
    (void)ostrel_core::mathtext::to_text(text);
    (void)ostrel_core::mermaid::parse(text);
    return 0;
}
