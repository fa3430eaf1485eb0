// Pages of a vault's other files end to end: a Word document, a workbook, a CSV and a JSON file made here
// open from the quick switcher as reading pages (a workbook wider than the reader's limit says so); `v` shows
// the JSON as stored; a damaged document shows the reader's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docx/word_package.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "sheets/book_package.hpp"

namespace office_pages_test {

namespace fsys = std::filesystem;

void put(const fsys::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A home of its own and a vault of small office files.
struct OfficeVault : e2e::TempVault {
    OfficeVault() : TempVault("office", "office") {
        write("alpha.md", "# Alpha\n");
        put(vault / "report.docx",
            word::package(word::p(word::r("Quarterly figures"), word::style("Heading1")) +
                          word::p(word::r("Sales rose in the north.")) +
                          word::p(word::r("first"), word::num("2", 0)) +
                          word::p(word::r("second"), word::num("2", 0)) +
                          word::p(word::r("inner"), word::num("2", 1))));
        using book::c;
        using book::row;
        put(vault / "sales.xlsx", book::xlsx({{"Q1", row(1, c("A1", "0", "s") + c("B1", "1", "s")) +
                                                         row(2, c("A2", "2", "s") + c("B2", "42"))}},
                                             {"city", "people", "Lisbon"}));
        // 600 columns wide: the reader keeps the first 500.
        put(vault / "wide.xlsx", book::xlsx({{"W", row(1, c("A1", "1") + c("WB1", "2"))}}, {}));
        write("towns.csv", "town,river\nKoblenz,Rhine\nPassau,Danube\n");
        write("conf.json", "{\"name\":\"demo\",\"size\":3}");
        write("broken.docx", "PK\x03\x04 this is no document");
    }
};

// Opens a file through the quick switcher; false when the switcher did not show the name typed.
bool open_file(e2e::PtyApp& app, const std::string& name) {
    app.type("\x0f");  // Ctrl-o: the quick switcher
    if (!app.wait_text("Quick switcher")) return false;
    app.type(name);
    if (!app.wait_text("› " + name)) return false;
    app.type("\r");
    return true;
}

TEST(OfficePages, EachFileOpensAsAPage) {
    OfficeVault setup;
    e2e::Launch launch;
    launch.args = {setup.vault.string()};
    launch.home = (setup.dir / "home").string();
    launch.cols = 110;
    launch.rows = 32;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();

    struct Step {
        std::string file;
        std::vector<std::string> shown;  // each waited for in turn
        std::string absent = {};         // then not on the screen
    };
    const Step steps[] = {
        {"report.docx",
         {"DOCX · shown as text; it is not changed here", "Quarterly figures", "Sales rose in the north.",
          "2. second", "   1. inner"}},
        {"sales.xlsx", {"XLSX · 1 sheet", "▤ Q1  1 row", "city   │ people", "Lisbon │ 42"}, "1 sheets"},
        {"wide.xlsx", {"XLSX · 1 sheet", "▤ W  0 rows", "100 more columns are not given."}},
        {"towns.csv", {"CSV · 2 rows · UTF-8 — v shows it as in the file", "Koblenz │ Rhine"}},
        {"conf.json", {"JSON · 4 lines · UTF-8 — v shows it as in the file", "\"name\": \"demo\""}},
        {"broken.docx", {"This document could not be read."}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        ASSERT_TRUE(open_file(*app, step.file)) << app->screen().text();
        for (const std::string& text : step.shown) {
            EXPECT_TRUE(app->wait_text(text)) << text << "\n" << app->screen().text();
        }
        if (!step.absent.empty()) {
            EXPECT_FALSE(app->screen().shows(step.absent)) << app->screen().text();
        }
    }

    // The JSON as stored, and formatted again.
    ASSERT_TRUE(open_file(*app, "conf.json")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("JSON · 4 lines")) << app->screen().text();
    app->type("v");
    EXPECT_TRUE(app->wait_text("JSON · 1 line · UTF-8 — v shows it formatted")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("{\"name\":\"demo\",\"size\":3}")) << app->screen().text();
    app->type("v");
    EXPECT_TRUE(app->wait_text("JSON · 4 lines · UTF-8 — v shows it as in the file")) << app->screen().text();

    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

// A sheet longer than "Sheets: rows shown" (50000 by default): the reader gives its first 50000 rows, the
// page's table shows 1000 of them, and one note at the page's end counts every data row not shown, those
// the reader left out too, with the offer of the rest; a note embedding the sheet counts them as well.
TEST(OfficePages, ASheetCutByTheReaderCountsEveryRowNotShown) {
    e2e::TempVault setup("office-rows", "office-rows");
    setup.write("alpha.md", "# Alpha\n");
    setup.write("sheet.md", "# Sheet\n\n![[long.xlsx]]\n");
    std::string data;
    for (int n = 1; n <= 60000; ++n) {
        const std::string at = std::to_string(n);
        data += book::row(n, book::c("A" + at, at));
    }
    put(setup.vault / "long.xlsx", book::xlsx({{"Rows", data}}));
    e2e::Launch launch;
    launch.args = {setup.vault.string()};
    launch.home = (setup.dir / "home").string();
    launch.cols = 140;  // the note on one row
    launch.rows = 32;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(open_file(*app, "long.xlsx")) << app->screen().text();
    // The heading counts every data row: 60000 rows less the header.
    ASSERT_TRUE(app->wait_text("▤ Rows  59999 rows")) << app->screen().text();
    app->type("G");  // the page's end
    EXPECT_TRUE(app->wait_text(
        "58999 more rows are not shown here. The command “Load the whole file” shows all of it."))
        << app->screen().text();
    EXPECT_FALSE(app->screen().shows("48999")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("10000 more")) << app->screen().text();
    // Embedded in a note, the sheet shows 15 rows, and its note counts the reader's rows too.
    ASSERT_TRUE(open_file(*app, "sheet.md")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("59984 more rows are not shown here.")) << app->screen().text();

    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

// "Sheets: rows shown" changed in the settings reaches the workbook on screen: read again under the new
// limit, its page notes the rows not shown; set back to its default, every row shows again.
TEST(OfficePages, TheRowsShownSettingReachesTheWorkbookOnScreen) {
    e2e::TempVault setup("office-limit", "office-limit");
    setup.write("alpha.md", "# Alpha\n");
    std::string data;
    for (int n = 1; n <= 40; ++n) {
        const std::string at = std::to_string(n);
        data += book::row(n, book::c("A" + at, std::to_string(1000 + n)));
    }
    put(setup.vault / "rows.xlsx", book::xlsx({{"Rows", data}}));
    auto app = e2e::PtyApp::start(setup.launch(140, 60));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(open_file(*app, "rows.xlsx")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("1040")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("more rows are not shown here")) << app->screen().text();
    const auto rows_shown = [&](std::string_view number) {
        app->type(":");
        ASSERT_TRUE(app->wait_text("Command palette")) << app->screen().text();
        app->type("Open settings");
        ASSERT_TRUE(app->wait_text("› Open settings")) << app->screen().text();
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
        app->type("Sheets: rows shown");
        ASSERT_TRUE(app->wait_text("› Sheets: rows shown")) << app->screen().text();
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("Enter done")) << app->screen().text();
        app->settle();
        app->type("\x15" + std::string(number));
        ASSERT_TRUE(app->wait_text("› " + std::string(number))) << app->screen().text();
        app->type("\r");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Enter done"); }))
            << app->screen().text();
        app->settle();
        for (int i = 0; i < 2 && app->screen().shows("Esc close"); ++i) {
            app->type("\x1b");
            app->settle();
        }
    };
    ASSERT_NO_FATAL_FAILURE(rows_shown("10"));
    EXPECT_TRUE(app->wait_text("more rows are not shown here")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("1040")) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(rows_shown("50000"));
    EXPECT_TRUE(app->wait_text("1040")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("more rows are not shown here")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace office_pages_test
