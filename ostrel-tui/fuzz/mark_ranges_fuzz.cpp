// Fuzz entry point for marking ranges of a styled row: the input is read as a row of spans (texts made of
// ASCII, wide and combining clusters, emoji sequences and ill-formed bytes, each span in a style of its
// own) and a list of ranges with any bounds, overlapping, inside clusters and past the row's end, sorted
// by start. The marked row must hold the same text, keep the line's style and alignment, and change no
// byte's style but to a marked one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/draw/mark_ranges.hpp"

namespace mark_ranges_fuzz {

constexpr std::string_view tokens[] = {
    "a",    "word ",    "e\u0301", "\u0301",  "日本", "👍🏽", "🇩🇪",
    "\xFF", "\xE2\x82", " ",       "x\uFE0F", "\t",   "ß",        "\r\n",
};

void check(bool ok) {
    if (!ok) std::abort();
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

std::string text_of(const termkit::Line& line) {
    std::string out;
    for (const termkit::Span& s : line.spans) out += s.text;
    return out;
}

}  // namespace mark_ranges_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mark_ranges_fuzz;
    using termkit::Modifier;
    using termkit::Style;
    Reader in{data, size};
    termkit::Line line;
    line.style = Style{}.added(Modifier::Italic);
    line.alignment = termkit::Alignment::Right;
    const std::size_t spans = in.next() % 6;
    for (std::size_t i = 0; i < spans; ++i) {
        const std::size_t n = in.next() % 8;
        std::string text;
        for (std::size_t k = 0; k < n; ++k) text += tokens[in.next() % std::size(tokens)];
        line.spans.emplace_back(std::move(text),
                                Style{}.with_fg(termkit::Color::named(static_cast<std::uint8_t>(i))));
    }
    const std::string text = text_of(line);
    std::vector<ostrel_tui::read::Mark> ranges;
    while (in.more() && ranges.size() < 32) {
        const std::size_t start = in.next() % (text.size() + 4);
        const std::size_t len = in.next() % 24;
        ranges.push_back({start, start + len, (in.next() & 1) != 0});
    }
    std::ranges::sort(ranges, {}, &ostrel_tui::read::Mark::start);

    const Style mark = Style{}.with_bg(termkit::Color::yellow);
    const Style current = Style{}.added(Modifier::Reversed);
    const termkit::Line out = ostrel_tui::draw::mark_ranges(line, ranges, mark, current);
    check(text_of(out) == text);
    check(out.style == line.style && out.alignment == line.alignment);
    // Every byte keeps its span's style or takes that style with a mark patched over it.
    std::vector<Style> before, after;
    for (const termkit::Span& s : line.spans) before.insert(before.end(), s.text.size(), s.style);
    for (const termkit::Span& s : out.spans) after.insert(after.end(), s.text.size(), s.style);
    for (std::size_t i = 0; i < before.size(); ++i) {
        check(after[i] == before[i] || after[i] == before[i].patch(mark) ||
              after[i] == before[i].patch(current));
    }
    if (ranges.empty()) check(out == line);
    return 0;
}
