// The pages of documents, workbooks and text files: head, info row and body from small contents made
// here, and the reader's messages (damaged, unreadable, too large) in place of the body.
#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/text/doc.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/book_page.hpp"
#include "ostrel_tui/read/document_page.hpp"
#include "ostrel_tui/read/file_page.hpp"
#include "support/app_setup.hpp"
#include "support/page_rows.hpp"
#include "support/screen.hpp"

namespace file_pages_test {

using ostrel_content::sheets::Book;
using ostrel_content::sheets::Sheet;
using ostrel_content::text::Doc;
using ostrel_core::paths::Path;
using ostrel_tui::read::Page;
namespace read = ostrel_tui::read;
namespace look = ostrel_tui::look;

using ostrel_tui::testing::no_texts;
using ostrel_tui::testing::rows_of;
using ostrel_tui::testing::times;

// The style of the first run of a row.
termkit::Style first_style(const Page& page, std::size_t row) {
    // Both at() calls throw on an absent row or a row without runs, so a page that is too short
    // fails the test.
    return page.rows.at(row).spans.at(0).style;
}

// A reader's failure, told by `text`.
std::unexpected<ostrel_core::errors::Error> unread(std::string text) {
    return std::unexpected(
        ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::InvalidData, std::move(text)));
}

// Ends the notes about rows and bytes left out; the page's text must match it letter by letter,
// curly quotes included.
constexpr std::string_view kWhole = "The command “Load the whole file” shows all of it.";

TEST(DocumentPage, HeadInfoAndBody) {
    struct Case {
        std::string name;
        std::string path;
        ostrel_core::errors::Result<std::string> markdown;
        std::vector<std::string> rows;
    };
    // The head takes the last part of the path alone, so d/Deck.pptx becomes Deck.pptx, and the
    // info row takes the extension in capitals. Converted text starts at row 3, after a blank row;
    // a failure leaves just two rows.
    const Case cases[] = {
        {"a damaged document: the message under the title, nothing else",
         "r.docx",
         unread("This document could not be read."),
         {"r.docx", "This document could not be read."}},
        {"only white space is empty",
         "r.docx",
         " \n\t\n\n",
         {"r.docx", "DOCX · shown as text; it is not changed here", "", "This document is empty."}},
        {"Markdown as note blocks, empty rows at the end dropped",
         "d/Deck.pptx",
         "Intro text\n\n- one\n- two\n\n\n\n",
         {"Deck.pptx", "PPTX · shown as text; it is not changed here", "", "Intro text", "", "• one",
          "• two"}},
        {"a first line of --- opens no properties block",
         "r.docx",
         "---\ntitle: x\n---\n",
         {"r.docx", "DOCX · shown as text; it is not changed here", "", times("─", 60), "title: x",
          times("─", 60)}},
        {"invalid UTF-8 in the name is shown as U+FFFD", "r\xff.docx", unread("m"), {"r\uFFFD.docx", "m"}},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page width of 60 is also the length of the rules that --- becomes, so it has to
        // agree with times("─", 60) in the cases.
        const Page page = read::document_page(s.app().core, Path(c.path), c.markdown, 60, {}, no_texts);
        EXPECT_EQ(rows_of(page), c.rows);
        EXPECT_EQ(first_style(page, 0), look::bold());
        // A Result tests true when it holds text: row 1 is then the dim info row, otherwise the
        // reader's message in the error style.
        EXPECT_EQ(first_style(page, 1), c.markdown ? look::dim() : look::error(true));
    }
}

// A task box of a converted document would tick a line of a file that is no note: it is no link.
TEST(DocumentPage, TaskBoxesAreNoLinks) {
    ostrel_tui::testing::AppSetup s;
    // Both list items stand in one text, so the number of links tells them apart: the task gives
    // none, [[Other]] gives the single one, which follows to the name in the brackets.
    const Page page =
        read::document_page(s.app().core, Path("r.docx"), "- [ ] call\n- [[Other]]\n", 60, {}, no_texts);
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].target, read::Target(read::target::Follow{"Other"}));
    // Row 3 is the first of the body. The box stands where a plain item has its bullet.
    EXPECT_EQ(rows_of(page).at(3), "[ ] call");
}

// With colours off the message has to stand out by modifiers alone, so the expected style is
// spelled out without a foreground colour.
TEST(DocumentPage, MessageWithoutColoursIsBoldReversed) {
    ostrel_tui::testing::AppSetup s;
    const Page page =
        read::document_page(s.app().core, Path("r.docx"), unread("gone"), 40, {false}, no_texts);
    EXPECT_EQ(first_style(page, 1),
              termkit::Style{}.added(termkit::Modifier::Bold | termkit::Modifier::Reversed));
}

// `rows` includes the header: row 0 holds h0, h1 and so on, and each later row repeats its own
// number in every column. sheet("Data", 3, 2) gives h0 h1, then 1 1, then 2 2, which is two data
// rows. `more` is just recorded as left out by the reader; no cells are made for it.
Sheet sheet(std::string name, std::size_t rows, std::size_t width, std::uint64_t more = 0) {
    Sheet out;
    out.name = std::move(name);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < width; ++c)
            cells.push_back(r == 0 ? "h" + std::to_string(c) : std::to_string(r));
        out.table.rows.push_back(std::move(cells));
    }
    out.table.width = width;
    out.more_rows = more;
    return out;
}

TEST(BookPage, HeadInfoAndSheets) {
    struct Case {
        std::string name;
        ostrel_core::errors::Result<Book> book;
        std::vector<std::string> rows;
    };
    // At 44 columns the message wraps between words: its first row takes 43, and the next word
    // would make it 46. Cells are padded to the widest of their column, so the 1 under h0 ends in
    // a blank that belongs to the expected row. A blank row parts two sheets, and a sheet without
    // rows keeps its heading above the message.
    const Case cases[] = {
        {"a reader's message under the title, nothing else",
         unread("This file is too large to be shown here (32 MB at most). " + std::string(kWhole)),
         {"t.xlsx", "This file is too large to be shown here (32", "MB at most). The command “Load the whole",
          "file” shows all of it."}},
        {"no sheets", Book{}, {"t.xlsx", "XLSX · This workbook has no sheets."}},
        {"one sheet, counted in the singular",
         Book{{sheet("Data", 2, 1)}},
         {"t.xlsx", "XLSX · 1 sheet", "", "▤ Data  1 row", "h0", "──", "1 "}},
        {"a table and an empty sheet",
         Book{{sheet("Data", 3, 2), sheet("Empty", 0, 0)}},
         {"t.xlsx", "XLSX · 2 sheets", "", "▤ Data  2 rows", "h0 │ h1", "───┼───", "1  │ 1 ", "2  │ 2 ", "",
          "▤ Empty  0 rows", "This sheet is empty."}},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = read::book_page(s.app().core, Path("t.xlsx"), c.book, false, 44, {}, no_texts);
        EXPECT_EQ(rows_of(page), c.rows);
    }
}

// The heading counts every data row, those the reader left out too; one note counts every row not shown,
// whether the table or the reader left it out.
TEST(BookPage, RowsLeftOut) {
    struct Case {
        std::string name;
        Sheet sheet;
        std::string heading;
        std::string last;
        bool note;  // the last row is a dim note
        bool whole = false;
    };
    // The header is taken off before counting. sheet("S", 1100, 1, 50) has 1099 data rows and 50
    // more with the reader, 1149 in all; the table shows 1000, which leaves 99 + 50 = 149 for the
    // note. With 1001 rows the table shows its 1000 data rows in full and just the reader's 7
    // remain. Read whole, that limit is lifted and the page ends in 1099.
    const Case cases[] = {
        {"600 rows held, 200 left out by the reader", sheet("S", 601, 1, 200), "▤ S  800 rows",
         "200 more rows are not shown here. " + std::string(kWhole), true},
        {"more than the table shows: one note counts the table's rows and the reader's, with the offer",
         sheet("S", 1100, 1, 50), "▤ S  1149 rows",
         "149 more rows are not shown here. " + std::string(kWhole), true},
        {"read whole: every row the reader gave", sheet("S", 1100, 1), "▤ S  1099 rows", "1099", false, true},
        {"exactly what the table shows", sheet("S", 1001, 1, 7), "▤ S  1007 rows",
         "7 more rows are not shown here. " + std::string(kWhole), true},
        {"nothing left out: the table's last row ends the page", sheet("S", 2, 1), "▤ S  1 row", "1 ", false},
        {"one row left out by the reader", sheet("S", 3, 1, 1), "▤ S  3 rows",
         "1 more row is not shown here. " + std::string(kWhole), true},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 200 columns keep the note on one row; if it wrapped, rows.back() would hold just its
        // end.
        const Page page =
            read::book_page(s.app().core, Path("t.ods"), Book{{c.sheet}}, c.whole, 200, {}, no_texts);
        const std::vector<std::string> rows = rows_of(page);
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[3], c.heading);
        EXPECT_EQ(rows.back(), c.last);
        // The text of the last row must occur once, so the same note is not repeated for the table
        // and for the reader.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), rows.back()), 1);
        EXPECT_EQ(page.rows.back().spans.back().style == look::dim(), c.note);
    }
}

// Columns past the reader's limit are never read: the page says how many, counted in the singular for one.
TEST(BookPage, ColumnsLeftOut) {
    struct Case {
        std::uint64_t more_cols;
        std::string last;
    };
    // The sheet has one data row, so with nothing left out the page ends in its padded 1. Unlike
    // the notes on rows, these carry no offer to load the whole file.
    const Case cases[] = {
        {0, "1 "},
        {1, "1 more column is not given."},
        {100, "100 more columns are not given."},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more_cols);
        Sheet wide = sheet("W", 2, 1);
        wide.more_cols = c.more_cols;
        const std::vector<std::string> rows =
            rows_of(read::book_page(s.app().core, Path("t.xlsx"), Book{{wide}}, false, 200, {}, no_texts));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), c.last);
    }
}

TEST(BookPage, SheetNameLooks) {
    struct Case {
        bool colours;
        termkit::Style name;
    };
    // Without colours the name loses its cyan but stays bold; the count in the second run is dim
    // either way.
    const Case cases[] = {
        {true, termkit::Style{}.added(termkit::Modifier::Bold).with_fg(termkit::Color::cyan)},
        {false, termkit::Style{}.added(termkit::Modifier::Bold)},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        const Page page = read::book_page(s.app().core, Path("t.xlsx"), Book{{sheet("N", 1, 1)}}, false, 40,
                                          {c.colours}, no_texts);
        ASSERT_EQ(page.rows.at(3).spans.size(), 2u);
        EXPECT_EQ(page.rows[3].spans[0].style, c.name);
        EXPECT_EQ(page.rows[3].spans[1].style, look::dim());
    }
}

// The info rows below label kind 0 as TEXT, 1 as JSON and 5 as CSV. If Doc::open gives nothing,
// the failure is recorded and an empty Doc returned, because the ASSERT macros return without a
// value and so cannot be used in a function that has a result.
Doc doc(std::uint8_t kind, std::string_view bytes, bool cut = false) {
    std::optional<Doc> d = Doc::open(kind, bytes, cut);
    if (!d) ADD_FAILURE() << "no text";
    return d ? std::move(*d) : Doc{};
}

TEST(FilePage, InfoRowByFormAndView) {
    struct Case {
        std::string name;
        std::string path;
        Doc doc;
        bool raw;
        std::vector<std::string> rows;  // from the title to the first row of the body
    };
    // A table counts data rows and the stored view counts lines, so the same CSV has 2 rows or 3
    // lines. A newline at the end starts no further line, and a last line without one still
    // counts. Byte E9 at the end of the text is not valid UTF-8, but is é in Windows-1252. The top
    // of a frame fills all 60 columns: the json label takes 8 and leaves 52 dashes, the csv label
    // takes 7 and leaves 53.
    const Case cases[] = {
        {"JSON formatted",
         "x.json",
         doc(1, "{\"a\":1}"),
         false,
         {"x.json", "JSON · 3 lines · UTF-8 — v shows it as in the file", "", "╭─ json " + times("─", 52),
          "│ {"}},
        {"JSON as stored",
         "x.json",
         doc(1, "{\"a\":1}"),
         true,
         {"x.json", "JSON · 1 line · UTF-8 — v shows it formatted", "", "╭─ json " + times("─", 52),
          "│ {\"a\":1}"}},
        {"CSV as a table",
         "x.csv",
         doc(5, "h1,h2\n1,2\n3,4\n"),
         false,
         {"x.csv", "CSV · 2 rows · UTF-8 — v shows it as in the file", "", "h1 │ h2"}},
        {"CSV as stored",
         "x.csv",
         doc(5, "h1,h2\n1,2\n3,4\n"),
         true,
         {"x.csv", "CSV · 3 lines · UTF-8 — v shows it as a table", "", "╭─ csv " + times("─", 53),
          "│ h1,h2"}},
        {"plain text has no hint",
         "n.txt",
         doc(0, "one\ntwo\n"),
         false,
         {"n.txt", "TEXT · 2 lines · UTF-8", "", "╭─ text " + times("─", 52), "│ one"}},
        {"Windows-1252",
         "n.txt",
         doc(0, "caf\xe9"),
         false,
         {"n.txt", "TEXT · 1 line · Windows-1252", "", "╭─ text " + times("─", 52), "│ café"}},
        {"an empty file",
         "n.txt",
         doc(0, ""),
         false,
         {"n.txt", "TEXT · 0 lines · UTF-8", "", "This file is empty."}},
        {"a CSV of a header only",
         "x.csv",
         doc(5, "h1,h2\n"),
         false,
         {"x.csv", "CSV · 0 rows · UTF-8 — v shows it as in the file", "", "h1 │ h2"}},
        {"a CSV of one row",
         "x.csv",
         doc(5, "h1,h2\n1,2\n"),
         false,
         {"x.csv", "CSV · 1 row · UTF-8 — v shows it as in the file", "", "h1 │ h2"}},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = read::file_page(s.app().core, Path(c.path), c.doc, c.raw, false, 60, {}, no_texts);
        std::vector<std::string> rows = rows_of(page);
        // Compares just the rows the case lists. The min leaves a page that is too short at its
        // own length; a plain resize would pad it with empty rows.
        rows.resize(std::min(rows.size(), c.rows.size()));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(first_style(page, 1), look::dim());
    }
}

// A file read only up to the size limit says so under the info row, which counts the lines read; a
// reader's message replaces all.
TEST(FilePage, CutFileAndMessage) {
    ostrel_tui::testing::AppSetup s;
    // The note follows from the cut flag, not from the size, as the text here has four bytes. At
    // 200 columns it stays on one row, and the frame is as wide: 8 + 192 above, 1 + 199 below.
    const Page cut = read::file_page(s.app().core, Path("big.log"), doc(0, "a\nb\n", true), false, false, 200,
                                     {}, no_texts);
    EXPECT_EQ(rows_of(cut), (std::vector<std::string>{
                                "big.log", "TEXT · 2 lines read · UTF-8",
                                "Only the first 4 MB of this file are shown. " + std::string(kWhole), "",
                                "╭─ text " + times("─", 192), "│ a", "│ b", "╰" + times("─", 199)}));
    const Page failed =
        read::file_page(s.app().core, Path("bin.txt"), unread("This file is no text: it is not shown."),
                        false, false, 80, {}, no_texts);
    EXPECT_EQ(rows_of(failed),
              (std::vector<std::string>{"bin.txt", "This file is no text: it is not shown."}));
    EXPECT_EQ(first_style(failed, 1), look::error(true));
}

// Counts of one read as one in German too: "1 Zeile", not "1 Zeilen".
TEST(FilePage, GermanTexts) {
    ostrel_tui::testing::AppSetup s;
    ostrel_tui::testing::German german;
    // German uses Zeile for a line and for a table row, so both views are checked: one stored line
    // here, and one row below the header in the last page.
    const Page page =
        read::file_page(s.app().core, Path("x.csv"), doc(5, "a\n"), true, false, 80, {}, no_texts);
    EXPECT_EQ(rows_of(page).at(1), "CSV · 1 Zeile · UTF-8 — v zeigt es als Tabelle");
    const Page two =
        read::file_page(s.app().core, Path("x.csv"), doc(5, "a\nb\n"), true, false, 80, {}, no_texts);
    EXPECT_EQ(rows_of(two).at(1), "CSV · 2 Zeilen · UTF-8 — v zeigt es als Tabelle");
    const Page table =
        read::file_page(s.app().core, Path("x.csv"), doc(5, "h\n1\n"), false, false, 80, {}, no_texts);
    EXPECT_EQ(rows_of(table).at(1), "CSV · 1 Zeile · UTF-8 — v zeigt es wie in der Datei");
}

}  // namespace file_pages_test
