// Finding in a note's reading page end to end: `/` opens the find line, the query typed runs across a
// soft wrap of a paragraph far down the page, and the page scrolls to the one hit with both of its rows
// shown and marked as the current hit; on a text file shown in part, the find line says how much it searched.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace find_test {

namespace fsys = std::filesystem;

constexpr int kWords = 200;

// A home of its own and a vault with one note: 80 short paragraphs ("filler 00." and on), then one long
// paragraph of the words "w000" to "w199", each once.
struct FindVault : e2e::TempVault {
    FindVault() : TempVault("find") {
        std::string note = "# Alpha\n\n";
        for (int i = 0; i < 80; ++i)
            note += "filler " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".\n\n";
        for (int i = 0; i < kWords; ++i) note += word(i) + (i + 1 < kWords ? " " : "\n");
        write("alpha.md", note);
    }
    static std::string word(int i) {
        char w[8];
        std::snprintf(w, sizeof w, "w%03d", i);
        return w;
    }
    e2e::Launch launch() const { return TempVault::launch(90, 24); }
};

// One word "wNNN" of a row.
struct Word {
    int n = 0;
    std::size_t col = 0;  // where it begins in the row's text
};

std::vector<Word> words_of(const std::string& row) {
    std::vector<Word> out;
    for (std::size_t at = 0; at + 4 <= row.size(); ++at) {
        const bool starts = row[at] == 'w' && (at == 0 || row[at - 1] == ' ');
        if (!starts || !std::isdigit(static_cast<unsigned char>(row[at + 1])) ||
            !std::isdigit(static_cast<unsigned char>(row[at + 2])) ||
            !std::isdigit(static_cast<unsigned char>(row[at + 3]))) {
            continue;
        }
        out.push_back({std::stoi(row.substr(at + 1, 3)), at});
    }
    return out;
}

// A soft wrap on screen: the last word of row `row` and the first of the row below, one after the other.
struct Wrap {
    std::uint16_t row = 0;
    Word last;
    Word first;
};

std::optional<Wrap> wrap_shown(const e2e::Screen& s, std::optional<int> last_word = std::nullopt) {
    for (std::uint16_t y = 0; y + 1 < s.rows(); ++y) {
        const std::vector<Word> here = words_of(s.row(y));
        const std::vector<Word> below = words_of(s.row(static_cast<std::uint16_t>(y + 1)));
        if (here.empty() || below.empty() || below.front().n != here.back().n + 1) continue;
        if (last_word && here.back().n != *last_word) continue;
        return Wrap{y, here.back(), below.front()};
    }
    return std::nullopt;
}

// The screen column of byte `at` of a row's text (the side pane's border is more than one byte).
std::uint16_t column(const e2e::Screen& s, std::uint16_t row, std::size_t at) {
    std::size_t bytes = 0;
    for (std::uint16_t x = 0; x < s.cols(); ++x) {
        if (bytes >= at) return x;
        bytes += s.cell(x, row).text.size();
    }
    return s.cols();
}

// Whether the `len` cells of the row from byte `at` of its text show reversed.
bool reversed(const e2e::Screen& s, std::size_t at, std::uint16_t row, int len) {
    const std::uint16_t col = column(s, row, at);
    for (int i = 0; i < len; ++i) {
        if (!s.cell(static_cast<std::uint16_t>(col + i), row).reverse) return false;
    }
    return true;
}

TEST(Find, FindsAcrossASoftWrapAndShowsTheHit) {
    FindVault v;
    auto app = e2e::PtyApp::start(v.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("alpha");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("filler 00.")) << app->screen().text();

    // The end of the page shows where the long paragraph wraps.
    app->type("G");
    ASSERT_TRUE(app->wait_text(FindVault::word(kWords - 1))) << app->screen().text();
    app->settle();
    const std::optional<Wrap> seen = wrap_shown(app->screen());
    ASSERT_TRUE(seen) << app->screen().text();
    const std::string query = FindVault::word(seen->last.n) + " " + FindVault::word(seen->first.n);

    // Back to the top, then find: the page scrolls down to the hit.
    app->type("g");
    app->settle();
    app->type("g");
    ASSERT_TRUE(app->wait_text("filler 00.")) << app->screen().text();
    app->type("/");
    ASSERT_TRUE(app->wait_text("Find:")) << app->screen().text();
    for (const char c : query) app->type(std::string(1, c));
    ASSERT_TRUE(app->wait_text("1 / 1")) << app->screen().text();
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return wrap_shown(s, seen->last.n).has_value(); }))
        << app->screen().text();
    const e2e::Screen& s = app->screen();
    const Wrap hit = *wrap_shown(s, seen->last.n);
    EXPECT_FALSE(s.shows("filler 00.")) << s.text();
    // Both halves of the match show as the current hit; the word after it does not.
    EXPECT_TRUE(reversed(s, hit.last.col, hit.row, 4)) << s.text();
    EXPECT_TRUE(reversed(s, hit.first.col, static_cast<std::uint16_t>(hit.row + 1), 4)) << s.text();
    EXPECT_FALSE(reversed(s, hit.first.col + 5u, static_cast<std::uint16_t>(hit.row + 1), 1)) << s.text();

    // Esc closes the find line; q then quits.
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& sc) { return !sc.shows("Find:"); }))
        << app->screen().text();
    app->settle(std::chrono::milliseconds(150));
    app->type("q");
    ASSERT_TRUE(app->wait_exit()) << app->screen().text();
}

// Find on a text file's page that lists only the file's first 5,000 lines: a line beyond them is not
// claimed absent from the file; the find line says how much it searched. A line shown is found as before.
TEST(Find, OnAFileShownInPartSaysHowMuchItSearched) {
    e2e::TempVault v("find");
    v.write("alpha.md", "# Alpha\n");
    std::string text;
    for (int i = 1; i <= 7300; ++i) text += "line " + std::to_string(i) + " lorem\n";
    v.write("long.txt", text);
    auto app = e2e::PtyApp::start(v.launch(140, 24));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("long.txt\r");
    ASSERT_TRUE(app->wait_text("line 1 lorem")) << app->screen().text();
    app->type("/");
    ASSERT_TRUE(app->wait_text("Find:")) << app->screen().text();
    app->type("line 7000 lorem");
    ASSERT_TRUE(app->wait_text("No matches in the 5,000 lines shown; the file has 7,300"))
        << app->screen().text();
    // "7000" becomes "4000".
    app->type(std::string(10, '\x7f') + "4000 lorem");
    EXPECT_TRUE(app->wait_text("1 / 1")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& sc) { return !sc.shows("Find:"); }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
}

// Find on a file of one long line read only in part (the text limit is 1 MB): the find line says how much
// it searched, one line, and claims no more lines for the file than it read.
TEST(Find, OnAOneLineFileReadInPartSaysWhatItSearched) {
    e2e::TempVault v("find");
    v.write("alpha.md", "# Alpha\n");
    std::string text;
    while (text.size() < 1536 * 1024) text += "lorem ipsum ";
    v.write("wide.txt", text);
    const fsys::path settings = v.home() / ".local" / "share" / "Quondel";
    fsys::create_directories(settings);
    std::ofstream(settings / "settings.json") << R"({"limits": {"view_text_mb": 1}})";
    auto app = e2e::PtyApp::start(v.launch(140, 24));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("wide.txt");
    ASSERT_TRUE(app->wait_text("› wide.txt")) << app->screen().text();
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Only the first 1 MB of this file are shown.")) << app->screen().text();
    app->type("/");
    ASSERT_TRUE(app->wait_text("Find:")) << app->screen().text();
    app->type("nowhere");
    ASSERT_TRUE(app->wait_text("No matches in the 1 line shown of a file read in part"))
        << app->screen().text();
    EXPECT_FALSE(app->screen().shows("1 lines")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("more than 1")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& sc) { return !sc.shows("Find:"); }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace find_test
