/*
 * Draws a note through a Builder and cleans up the page taken from it. The builder gets its folds,
 * resolver, vault, path and `open_text` before anything is drawn, then the title rows, then the
 * blocks. `trim_end` comes last, because it needs the finished rows together with everything that
 * points at them.
 */
#include "ostrel_tui/read/note_page.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace note_page {

void title_rows(Builder& b, std::string_view title) {
    termkit::Style bold;
    bold.add = termkit::Modifier::Bold;
    const Piece p = piece(termkit::to_valid_utf8(title), bold);
    b.emit({&p, 1}, {}, {});
    if (!b.blank()) b.blank_row();
}

}  // namespace note_page

Page page_with(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path, std::size_t width,
               const theme::Theme& theme, std::span<const std::size_t> folded, const OpenText& open_text) {
    const ostrel_core::vault::Vault& vault = core.vault;
    Builder b(width, theme.colours);
    b.folded.assign(folded.begin(), folded.end());
    b.resolves = [&vault](std::string_view note) { return vault.resolve(note).has_value(); };
    b.vault = &vault;
    b.file = path;
    b.open_text = open_text;
    note_page::title_rows(b, path.stem());
    const ostrel_core::note::Note* note = vault.note(path);
    const std::string_view text = note != nullptr ? std::string_view(note->text()) : std::string_view();
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(text);
    b.blocks(text, lines, 0, lines, false);
    Page page = std::move(b).take();
    trim_end(page);
    return page;
}

void trim_end(Page& page) {
    // `n` is the number of rows kept. An empty page leaves it 0 and returns below, so `n - 1`
    // further down never wraps.
    std::size_t n = page.rows.size();
    while (n > 1 && cols(page.rows.text(n - 1)) == 0) --n;
    if (n == page.rows.size()) return;
    page.rows.resize(n);
    // Segs go before texts, so that a text left without segs is dropped too.
    for (Text& t : page.texts) std::erase_if(t.segs, [n](const Seg& s) { return s.row >= n; });
    std::erase_if(page.texts, [](const Text& t) { return t.segs.empty(); });
    for (Link& l : page.links) {
        std::erase_if(l.spots, [n](const Spot& s) { return s.row >= n; });
        // A link stays even without spots, as links are named by index; its row moves to the last
        // one kept.
        l.row = std::min(l.row, n - 1);
    }
    std::erase_if(page.line_rows, [n](const LineRow& r) { return r.row >= n; });
}

}  // namespace ostrel_tui::read
