/*
 * Collects the rows of one page and keeps its links and searchable texts in step with them.
 * Wrapped text goes through `emit`, single rows through `row` and `raw`, and both put the shared
 * `prefix` in front. Links are recorded by the index of a row not yet added, so they have to be
 * made before the row that shows them. `blank_` remembers whether the output ends in a blank row,
 * which lets callers avoid doubling one.
 */
#include "ostrel_tui/read/builder.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/footnote.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_tui/base/frame.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "ostrel_tui/read/wrap.hpp"

namespace ostrel_tui::read {

Builder::Builder(std::size_t width, bool colours)
    : width_(std::max<std::size_t>(width, 1)), colours_(colours) {}

std::size_t Builder::prefix_width() const {
    std::size_t w = 0;
    for (const termkit::Span& s : prefix) w += cols(s.text);
    return w;
}

// Spots of links count bytes of a row's text, while the room for a table counts columns, so the
// two sizes are not interchangeable: "│ " takes 2 columns but 4 bytes in UTF-8.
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
    blank_ = false;
    // The wrap shows the leads' texts itself; only a prefix needs joining to them first.
    if (prefix.empty()) {
        page_.add_wrap(pieces, width_, first, continuation);
        return;
    }
    // The prefix joins both leads so that wrapped rows carry it too: with the prefix "│ " and a
    // continuation of two spaces, the second row starts with the bar and three spaces.
    const std::vector<termkit::Span> f = led(first);
    const std::vector<termkit::Span> c = led(continuation);
    page_.add_wrap(pieces, width_, f, c);
}

void Builder::row(std::vector<termkit::Span> runs) {
    page_.rows.start_row();
    for (const termkit::Span& s : prefix) page_.rows.add(shown(s.text), s.style);
    for (const termkit::Span& s : runs) page_.rows.add(shown(s.text), s.style);
    blank_ = false;
}

// The text is read back from the row just added, so a search matches what is drawn, prefix
// included. One segment covers it all, since the row is not wrapped.
void Builder::raw(std::vector<termkit::Span> runs) {
    row(std::move(runs));
    const std::string_view text = page_.rows.text(page_.rows.size() - 1);
    if (!text.empty()) {
        page_.texts.push_back({std::string(text), {Seg{0, text.size(), page_.rows.size() - 1, 0}}});
    }
}

void Builder::blank_row() {
    row({});
    // Has to come after `row`, which clears the flag.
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

std::size_t Builder::link(Target target) {
    // The row count is the index the next row will get: on a page of 5 rows the link starts at row
    // 5. Call this before emitting, and give the returned index to the piece that shows the link.
    page_.links.push_back({{}, std::move(target), page_.rows.size()});
    return page_.links.size() - 1;
}

void Builder::shown_here(Target target, std::size_t column, std::size_t length) {
    const std::size_t top = page_.rows.size();
    // With a prefix of 4 bytes, column 2 and length 3 mark bytes 6 to 9 (end excluded) of the next
    // row.
    const std::size_t at = prefix_bytes() + column;
    page_.links.push_back({{Spot{top, at, at + length}}, std::move(target), top});
}

void Builder::drop_blank_row() {
    if (!page_.rows.empty()) page_.rows.pop_back();
}

void Builder::base(std::string_view text, std::optional<std::string_view> view) {
    // Fetched once and reused by later bases on the page. Without a vault an empty index stands
    // in, so the code below needs no null check.
    if (!base_index) {
        base_index = vault != nullptr ? vault->base_index()
                                      : std::make_shared<const ostrel_core::bases::expr::Index>();
    }
    const std::optional<std::size_t> this_row = file ? base_index->rel_index(*file) : std::nullopt;
    const ostrel_tui::base::Which which =
        view ? ostrel_tui::base::Which(*view) : ostrel_tui::base::Which(std::size_t{0});
    const ostrel_tui::base::Made made = ostrel_tui::base::make(text, which, *base_index, this_row, true);
    const std::size_t pw = prefix_width();
    // The widths are unsigned, so the room is worked out only when some is left: 40 columns with a
    // prefix of 2 give 38, while a prefix of 40 or more gives 0.
    ostrel_tui::base::Embedded table =
        ostrel_tui::base::embedded(made, colours_, width_ > pw ? width_ - pw : 0);
    // Taken before any table row is added. Table line `n` lands on page row `top + n`, which holds
    // because the loop at the end adds exactly one row per line.
    const std::size_t top = page_.rows.size();
    const std::size_t at = prefix_bytes();
    for (auto& [line, path] : table.rows) {
        std::size_t len = 0;
        // The lengths must be measured here, as the last loop moves the spans out of the lines.
        for (const termkit::Span& s : table.lines[line].spans) len += s.text.size();
        page_.links.push_back({{Spot{top + line, at, at + len}}, target::File{std::move(path)}, top + line});
    }
    for (termkit::Line& line : table.lines) raw(std::move(line.spans));
}

const ostrel_core::md::FootnoteNums* Builder::footnotes(std::span<const std::string_view> all) {
    // Compares where the lines lie, not what they say, so an equal copy held elsewhere gets no
    // numbers. The numbers are made on the first request and stay owned by `notes_`; callers only
    // borrow the pointer.
    if (!notes_.drawing || all.data() != notes_.all.data() || all.size() != notes_.all.size()) return nullptr;
    if (!notes_.nums) notes_.nums = std::make_shared<const ostrel_core::md::FootnoteNums>(all);
    return notes_.nums.get();
}

Page Builder::take() && {
    return std::move(page_);
}

}  // namespace ostrel_tui::read
