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

// A 10 MB text file shows its first 4 MB with a note; "Load the whole file" from the palette shows all of
// it and no note.
TEST(FileTabs, LargeTextFileAndLoadWhole) {
    LimitsKept kept;
    ostrel_core::content::set_limits({});
    ostrel_tui::testing::AppSetup s;
    s.start({"a.md"});
    std::string text;
    text.reserve(10 * 1048576);
    while (text.size() < 10 * 1048576)
        text += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n";
    s.write("big.txt", text);
    App& a = s.app();
    a.size = {300, 40};
    const auto rows = page_rows(a, "big.txt");
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[1], "TEXT · 65536 lines · UTF-8");
    EXPECT_EQ(
        rows[2],
        "Only the first 4 MB of this file are shown. The command “Load the whole file” shows all of it.");
    EXPECT_EQ(rows.back(), "60536 more lines are not shown here.");
    // Taken from the palette, as the user asks for it.
    ostrel_tui::input::apply(
        a, ostrel_tui::pick::Act::open(ostrel_tui::pick::PKind(ostrel_tui::pick::PickKind::Commands)));
    ostrel_tui::input::on_paste(a, "Load the whole file");
    ostrel_tui::input::apply(a, ostrel_tui::pick::Act::Kind::Open);
    EXPECT_FALSE(a.overlay);
    const auto whole = page_rows(a, "big.txt");
    ASSERT_GE(whole.size(), 3u);
    EXPECT_EQ(whole[1], "TEXT · 163840 lines · UTF-8");
    EXPECT_EQ(whole[2], "");
}

}  // namespace file_tabs_test
