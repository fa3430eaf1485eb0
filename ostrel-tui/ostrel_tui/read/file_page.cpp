#include "ostrel_tui/read/file_page.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/listing.hpp"
#include "ostrel_tui/read/read_parts.hpp"

namespace ostrel_tui::read {

namespace file_page_cpp {

using ostrel_core::i18n::fill;
using ostrel_core::i18n::tr;

// The info row: language, size and encoding, and the hint of what `v` shows instead. Of a file cut at the
// size limit only the part read is counted, and the count says so.
std::string info(const ostrel_content::text::Doc& doc, bool raw, bool table, std::string_view shown) {
    using ostrel_core::i18n::counted;
    std::string out = ostrel_core::text::upper(lang_name(doc.kind));
    out += " · ";
    if (table) {
        const std::size_t size = doc.table->rows.size();
        const std::size_t rows = size == 0 ? 0 : size - 1;
        out += doc.cut ? counted(rows, "{} row read", "{} rows read") : counted(rows, "{} row", "{} rows");
    } else {
        const std::size_t lines = shown.empty() ? 0 : ostrel_content::text::lines(shown).size();
        out +=
            doc.cut ? counted(lines, "{} line read", "{} lines read") : counted(lines, "{} line", "{} lines");
    }
    out += " · ";
    out += ostrel_content::text::label(doc.encoding);
    if (doc.pretty || doc.table) {
        out += " — ";
        if (doc.table && raw) {
            out += tr("v shows it as a table");
        } else {
            out += raw ? tr("v shows it formatted") : tr("v shows it as in the file");
        }
    }
    return out;
}

}  // namespace file_page_cpp

Page file_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
               const ostrel_core::errors::Result<ostrel_content::text::Doc>& doc, bool raw, bool whole,
               std::size_t width, const theme::Theme& theme, const OpenText& open_text) {
    using namespace file_page_cpp;
    Builder b = page_builder(core, &path, width, theme, open_text);
    file_title(b, path);
    if (!doc) {
        text_row(b, doc.error().text(), look::error(theme.colours));
        return std::move(b).take();
    }
    const bool table = doc->table.has_value() && !raw;
    const std::string_view shown =
        !table && doc->pretty && !raw ? std::string_view(*doc->pretty) : std::string_view(doc->text);
    text_row(b, info(*doc, raw, table, shown), look::dim());
    const std::string_view offer = tr("The command “Load the whole file” shows all of it.");
    if (doc->cut) {
        text_row(b,
                 fill("{} {}", {fill(tr("Only the first {} MB of this file are shown."),
                                     {std::to_string(ostrel_core::content::limits().view_text_mb)}),
                                offer}),
                 look::dim());
    }
    separator(b);
    // A page cut at its rows or lines offers the rest as one cut at the size limit does; once the user
    // chose to read the file whole, it shows every row and line.
    const std::size_t rows = whole ? std::numeric_limits<std::size_t>::max() : kFileRows;
    const std::size_t lines = whole ? std::numeric_limits<std::size_t>::max() : kFileLines;
    const std::string_view more = whole ? std::string_view() : offer;
    std::optional<Part> part;
    if (doc->text.empty()) {
        text_row(b, tr("This file is empty."), look::dim());
    } else if (table) {
        b.file_table(doc->table->rows, doc->table->width, rows, more, doc->cut);
        // The first row is the table's head, always shown.
        const std::size_t body = doc->table->rows.empty() ? 0 : doc->table->rows.size() - 1;
        if (body > rows || doc->cut) part = Part{std::min(body, rows), body, true, doc->cut};
    } else {
        const std::size_t all = b.file_lines(doc->kind, shown, lines, more, doc->cut);
        if (all > lines || doc->cut) part = Part{std::min(all, lines), all, false, doc->cut};
    }
    Page page = std::move(b).take();
    page.part = part;
    return page;
}

}  // namespace ostrel_tui::read
