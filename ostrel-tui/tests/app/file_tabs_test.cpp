// Tabs of documents, workbooks and text files read from the vault: damaged, unreadable and too-large
// files show the reader's message on their page; "Load the whole file" lifts the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/events.hpp"
#include "support/app_setup.hpp"

namespace file_tabs_test {

using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_tui::app::App;

std::vector<std::string> page_rows(App& a, const std::string& path) {
    a.core.workspace.tabs.push_back(TabS::make(Tab::of_file(Path(path)), Mode::Live));
    a.core.workspace.current = a.core.workspace.tabs.size() - 1;
    const auto page = a.page();
    std::vector<std::string> rows;
    if (!page) return rows;
    for (const auto& r : page->rows) rows.push_back(ostrel_tui::read::row_text(r));
    if (const auto fault = page->fault()) ADD_FAILURE() << *fault;
    return rows;
}

// Keeps the calling thread's reading limits and puts them back.
struct LimitsKept {
    ostrel_core::content::Limits saved = ostrel_core::content::limits();
    ~LimitsKept() { ostrel_core::content::set_limits(saved); }
};

TEST(FileTabs, DamagedAndTooLarge) {
    struct Case {
        std::string name;
        std::string path;
        std::string bytes;
        std::vector<std::string> rows;
    };
    const std::string zip_start("PK\x03\x04\x14\x00\x00\x00", 8);
    const std::string two_mb(2 * 1048576 + 1, 'x');
    const Case cases[] = {
        {"a document that is no ZIP",
         "r.docx",
         "not a document",
         {"r.docx", "This document could not be read."}},
        {"a cut ZIP", "p.pptx", zip_start + "rest", {"p.pptx", "This document could not be read."}},
        {"a workbook that is no workbook", "t.xlsx", "a,b\n", {"t.xlsx", "This workbook could not be read."}},
        {"a legacy workbook of junk",
         "t.xls",
         std::string(600, '\xd0'),
         {"t.xls", "This workbook could not be read."}},
        {"a document over the limit, with the hint to read it whole",
         "big.docx",
         two_mb,
         {"big.docx",
          "This file is too large to be shown here (1 MB at most). The command “Load the whole file” "
          "shows all of it."}},
        {"a workbook over the limit",
         "big.ods",
         two_mb,
         {"big.ods",
          "This file is too large to be shown here (1 MB at most). The command “Load the whole file” "
          "shows all of it."}},
        {"a text file that is no text",
         "bin.json",
         std::string("{\0\0\0", 4),
         {"bin.json", "This file is no text: it is not shown."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitsKept kept;
        ostrel_tui::testing::AppSetup s;
        s.start({"a.md"});
        ostrel_core::content::Limits caps;
        caps.view_file_mb = 1;
        ostrel_core::content::set_limits(caps);  // after the start, which sets the user's limits
        s.write(c.path, c.bytes);
        s.app().size = {400, 40};
        EXPECT_EQ(page_rows(s.app(), c.path), c.rows);
    }
}

// A missing file and a path that climbs out of the vault are not read.
TEST(FileTabs, UnreadablePaths) {
    for (const std::string path : {"gone.docx", "../outside.csv", "/etc/hostname.txt"}) {
        SCOPED_TRACE(path);
        ostrel_tui::testing::AppSetup s;
        s.start({"a.md"});
        const auto rows = page_rows(s.app(), path);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], "The file could not be read.");
    }
}

constexpr std::string_view kOffer = "The command “Load the whole file” shows all of it.";

// Takes "Load the whole file" from the palette, as the user asks for it.
void load_whole(App& a) {
    ostrel_tui::input::apply(
        a, ostrel_tui::pick::Act::open(ostrel_tui::pick::PKind(ostrel_tui::pick::PickKind::Commands)));
    ostrel_tui::input::on_paste(a, "Load the whole file");
    ostrel_tui::input::apply(a, ostrel_tui::pick::Act::Kind::Open);
    EXPECT_FALSE(a.overlay);
}

// A text file cut at the size limit (1 MB here) shows what was read with a note and the offer, and its
// counts are of the lines read, said as such (the rest of the file is not counted); one cut only at the
// page's 5000 lines ends with the same offer; a CSV table cut at its 1000 rows too. After
// "Load the whole file" from the palette each page shows every line and row, the last one included.
TEST(FileTabs, CutTextFilesOfferTheRestAndLoadWholeShowsEveryLine) {
    struct Case {
        std::string name;
        std::string path;
        std::size_t lines;  // lines of 64 bytes
        std::vector<std::string> cut_head;
        std::string cut_tail;
        std::size_t whole_rows;  // page rows after the command
        std::string whole_last;  // the last row that shows a line of the file
    };
    const std::string line = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde";
    const Case cases[] = {
        {"cut at the size limit",
         "big.txt",
         20000,
         {"big.txt", "TEXT · 16384 lines read · UTF-8",
          "Only the first 1 MB of this file are shown. " + std::string(kOffer)},
         "11384 more lines read are not shown here. " + std::string(kOffer),
         3 + 1 + 20000 + 1,
         "│ " + line},
        {"cut at 5000 lines",
         "long.txt",
         5003,
         {"long.txt", "TEXT · 5003 lines · UTF-8", ""},
         "3 more lines are not shown here. " + std::string(kOffer),
         3 + 1 + 5003 + 1,
         "│ " + line},
        {"a table cut at 1000 rows",
         "rows.csv",
         1203,
         {"rows.csv", "CSV · 1202 rows · UTF-8 — v shows it as in the file", ""},
         "202 more rows are not shown here. " + std::string(kOffer),
         3 + 2 + 1202,
         line},
        {"a table cut at the size limit",
         "big.csv",
         20000,
         {"big.csv", "CSV · 16383 rows read · UTF-8 — v shows it as in the file",
          "Only the first 1 MB of this file are shown. " + std::string(kOffer)},
         "15383 more rows read are not shown here. " + std::string(kOffer),
         3 + 2 + 19999,
         line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitsKept kept;
        ostrel_tui::testing::AppSetup s;
        s.start({"a.md"});
        ostrel_core::content::Limits caps;
        caps.view_text_mb = 1;
        ostrel_core::content::set_limits(caps);  // after the start, which sets the user's limits
        std::string text;
        text.reserve(c.lines * 64);
        for (std::size_t i = 0; i < c.lines; ++i) text += line + "\n";
        s.write(c.path, text);
        App& a = s.app();
        a.size = {300, 40};
        const auto rows = page_rows(a, c.path);
        ASSERT_GE(rows.size(), c.cut_head.size());
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(c.cut_head.size())),
                  c.cut_head);
        EXPECT_EQ(rows.back(), c.cut_tail);

        load_whole(a);
        const auto whole = a.page();
        ASSERT_TRUE(whole);
        std::vector<std::string> shown;
        for (const auto& r : whole->rows) shown.push_back(ostrel_tui::read::row_text(r));
        EXPECT_EQ(shown.size(), c.whole_rows);
        const bool table = c.path.ends_with(".csv");
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[shown.size() - (table ? 1 : 2)], c.whole_last);
        for (const std::string& r : shown) EXPECT_EQ(r.find("not shown here"), std::string::npos) << r;
    }
}

}  // namespace file_tabs_test
