/*
 * Draws a workbook top down through one `Builder`: title, info row, then every sheet in the book's
 * order. `book_page` sets up the builder and ends after the title and one error row when the
 * reader failed; otherwise it passes the builder on to `sheet` for each sheet. The `whole` flag
 * travels along and takes effect only in `sheet`, where it lifts the row limit and drops the offer
 * to load more.
 */
#include "ostrel_tui/read/book_page.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/read_parts.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace book_page_cpp {

using ostrel_core::i18n::fill;
using ostrel_core::i18n::tr;

termkit::Style name_style(bool colours) {
    termkit::Style s = look::bold();
    if (colours) s.fg = termkit::Color::cyan;
    return s;
}

void sheet(Builder& b, const ostrel_content::sheets::Sheet& sheet, bool whole) {
    const auto& rows = sheet.table.rows;
    // The first row held is the header, so it is not counted. The empty check keeps the unsigned
    // `size() - 1` from wrapping round. With 1201 rows held and 500 more left out by the reader,
    // the heading says 1700 rows.
    const std::uint64_t data_rows = (rows.empty() ? 0 : rows.size() - 1) + sheet.more_rows;
    separator(b);
    const Piece heading[] = {
        piece("▤ " + termkit::to_valid_utf8(sheet.name), name_style(b.colours())),
        piece("  " + ostrel_core::i18n::counted(data_rows, "{} row", "{} rows"), look::dim()),
    };
    b.emit(heading, {}, {});
    // A sheet without columns still gets its heading above, then this one row in place of the
    // table and the column note.
    if (sheet.table.width == 0) {
        text_row(b, tr("This sheet is empty."), look::dim());
        return;
    }
    // One note counts every row not shown: those the table leaves out of the rows held, and those the
    // reader never gave. It offers the rest; read whole, every row is shown.
    const std::string_view offer = tr("The command “Load the whole file” shows all of it.");
    const std::size_t limit = whole ? std::numeric_limits<std::size_t>::max() : kSheetRows;
    b.file_table(rows, sheet.table.width, limit, whole ? std::string_view() : offer, false, sheet.more_rows);
    // Columns past the reader's limit are never read, whatever the page's width.
    if (sheet.more_cols > 0) {
        text_row(b,
                 ostrel_core::i18n::counted(sheet.more_cols, "{} more column is not given.",
                                            "{} more columns are not given."),
                 look::dim());
    }
}

}  // namespace book_page_cpp

Page book_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
               const ostrel_core::errors::Result<ostrel_content::sheets::Book>& book, bool whole,
               std::size_t width, const theme::Theme& theme, const OpenText& open_text) {
    using namespace book_page_cpp;
    Builder b = page_builder(core, &path, width, theme, open_text);
    file_title(b, path);
    // The title is already out, so a failed read still shows which file it was. Nothing below may
    // touch `book->sheets` without a value.
    if (!book) {
        text_row(b, book.error().text(), look::error(theme.colours));
        return std::move(b).take();
    }
    const std::size_t n = book->sheets.size();
    text_row(b,
             upper_extension(path) + " · " +
                 (n == 0   ? std::string(tr("This workbook has no sheets."))
                  : n == 1 ? std::string(tr("1 sheet"))
                           : fill(tr("{} sheets"), {std::to_string(n)})),
             look::dim());
    for (const auto& s : book->sheets) sheet(b, s, whole);
    return std::move(b).take();
}

}  // namespace ostrel_tui::read
