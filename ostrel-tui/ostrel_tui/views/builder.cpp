/*
 * Gathers a reading page row by row from styled runs. Text comes in through `emit`, which wraps
 * it, or through `row` and `raw`, which add a single row without wrapping; the current `prefix` is
 * put in front in each case. Links are tied to the number of rows gathered so far, so the order of
 * calls matters, and `take` ends the work by moving the page out.
 */
#include "ostrel_tui/views/builder.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/views/glyphs.hpp"
#include "ostrel_tui/views/wrap.hpp"

namespace ostrel_tui::read {

Builder::Builder(std::size_t width, bool colours)
    : width_(std::max<std::size_t>(width, 1)), colours_(colours) {}

std::size_t Builder::prefix_width() const {
    std::size_t w = 0;
    for (const termkit::Span& s : prefix) w += cols(s.text);
    return w;
}

std::size_t Builder::prefix_bytes() const {
    std::size_t n = 0;
    for (const termkit::Span& s : prefix) n += s.text.size();
    return n;
}

std::vector<termkit::Span> Builder::led(std::span<const termkit::Span> lead) const {
    std::vector<termkit::Span> runs;
    runs.reserve(prefix.size() + lead.size());
    for (const termkit::Span& s : prefix) runs.emplace_back(shown(s.text), s.style);
    for (const termkit::Span& s : lead) runs.emplace_back(shown(s.text), s.style);
    return runs;
}

void Builder::emit(std::span<const Piece> pieces, std::span<const termkit::Span> first,
                   std::span<const termkit::Span> continuation) {
    const std::vector<termkit::Span> f = led(first);
    const std::vector<termkit::Span> c = led(continuation);
    page_.add(wrap(pieces, width_, f, c));
    blank_ = false;
}

void Builder::row(std::vector<termkit::Span> runs) {
    std::vector<termkit::Span> all = led(runs);
    page_.rows.emplace_back(std::move(all));
    blank_ = false;
}

// The row is added first, because the text is read back from it and the segment names it by index:
// 12 bytes in the page's eighth row give the segment 0, 12, 7, 0. A row without text adds nothing
// to `texts`.
void Builder::raw(std::vector<termkit::Span> runs) {
    row(std::move(runs));
    std::string text = row_text(page_.rows.back());
    if (!text.empty()) {
        const std::size_t len = text.size();
        page_.texts.push_back({std::move(text), {Seg{0, len, page_.rows.size() - 1, 0}}});
    }
}

void Builder::blank_row() {
    page_.rows.emplace_back(led({}));
    blank_ = true;
}

void Builder::placeholder(std::string_view kind, std::string_view name) {
    using ostrel_core::i18n::fill;
    using ostrel_core::i18n::tr;
    termkit::Style style;
    if (colours_) style.fg = termkit::Color::yellow;
    style.add = termkit::Modifier::Dim;
    const Piece p = piece(fill("▢ {}: {}", {tr(kind), name}), style);
    const termkit::Span two("  ");
    emit({&p, 1}, {}, {&two, 1});
}

// The link starts without spots and is tied to the row added next, so call this before adding that
// row. The index returned finds the link in `links`.
std::size_t Builder::link(Target target) {
    page_.links.push_back({{}, std::move(target), page_.rows.size()});
    return page_.links.size() - 1;
}

void Builder::shown_here(Target target, std::size_t column, std::size_t length) {
    const std::size_t top = page_.rows.size();
    // Byte offsets in the row added next: a 2-byte prefix, column 3 and length 5 give the spot 5
    // to 10.
    const std::size_t at = prefix_bytes() + column;
    page_.links.push_back({{Spot{top, at, at + length}}, std::move(target), top});
}

void Builder::base(std::string_view text, std::optional<std::string_view> view) {
    // Stand-in until base tables are drawn on reading pages: the base is named, never left out.
    std::string name;
    if (view && !view->empty()) {
        name = *view;
    } else {
        // The first view's name in the definition, else the word for a base.
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(at, end - at);
            // Leading blanks and list dashes are skipped, so `  - name: "Tasks"` gives Tasks; the
            // 5 below is the length of `name:`.
            const std::size_t lead = line.find_first_not_of(" \t-");
            if (lead != std::string_view::npos && line.substr(lead).starts_with("name:")) {
                line = line.substr(lead + 5);
                const std::size_t s = line.find_first_not_of(" \t\"'");
                const std::size_t e = line.find_last_not_of(" \t\r\"'");
                if (s != std::string_view::npos && e >= s) name = line.substr(s, e - s + 1);
                // The first such line ends the scan even with nothing after the colon; the word
                // for a base then fills in.
                break;
            }
            at = end + 1;
        }
        if (name.empty()) name = ostrel_core::i18n::tr("base");
    }
    placeholder("base", name);
}

Page Builder::take() && {
    return std::move(page_);
}

}  // namespace ostrel_tui::read
