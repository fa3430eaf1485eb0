// A Python script end to end: opened from the file tree, its keywords are drawn in the keyword colour on
// its reading page and in its editor, its plain code in another.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace script_highlight_test {

using namespace std::chrono_literals;

// The keyword colour of the terminal's palette (magenta).
constexpr int kKeywordColour = 5;

// The cell where `text` starts on the screen (the first row that shows it), counted in cells.
std::optional<std::pair<std::uint16_t, std::uint16_t>> find_cell(const e2e::Screen& s,
                                                                 std::string_view text) {
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        std::string row;
        std::vector<std::uint16_t> cell_of;  // the cell of each byte of `row`
        for (std::uint16_t x = 0; x < s.cols(); ++x) {
            const std::string t = s.cell(x, y).text;
            for (std::size_t i = 0; i < t.size(); ++i) cell_of.push_back(x);
            row += t;
        }
        if (const std::size_t at = row.find(text); at != std::string::npos) return std::pair{cell_of[at], y};
    }
    return std::nullopt;
}

// The colour of the cell `offset` cells into the first place the screen shows `text`; -2 when not shown.
int colour_in(const e2e::Screen& s, std::string_view text, std::uint16_t offset) {
    const auto at = find_cell(s, text);
    if (!at) return -2;
    return s.cell(static_cast<std::uint16_t>(at->first + offset), at->second).fg;
}

TEST(ScriptHighlight, KeywordsInTheirColourOnThePageAndInTheEditor) {
    e2e::TempVault v("script");
    v.write("job.py", "def area(r):\n    return r * r\n");
    auto app = e2e::PtyApp::start(v.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("job PY")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\t");  // the file tree, on job.py
    app->type("\r");
    ASSERT_TRUE(app->wait_text("│ def area(r):")) << app->screen().text();
    app->settle();
    {
        const e2e::Screen& s = app->screen();
        const std::string line = "│ def area(r):";
        EXPECT_EQ(colour_in(s, line, 2), kKeywordColour) << s.text();   // "def"
        EXPECT_NE(colour_in(s, line, 10), kKeywordColour) << s.text();  // "r", plain code
        EXPECT_EQ(colour_in(s, "│     return", 6), kKeywordColour) << s.text();
    }

    app->type("e");  // the editor
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    app->settle();
    {
        const e2e::Screen& s = app->screen();
        EXPECT_EQ(colour_in(s, "def area(r):", 0), kKeywordColour) << s.text();
        EXPECT_NE(colour_in(s, "def area(r):", 9), kKeywordColour) << s.text();
        EXPECT_EQ(colour_in(s, "return r * r", 0), kKeywordColour) << s.text();
    }
    // An edit is marked as soon as it is drawn.
    app->type("Oif r:");
    ASSERT_TRUE(app->wait_text("if r:")) << app->screen().text();
    app->settle();
    EXPECT_EQ(colour_in(app->screen(), "if r:", 0), kKeywordColour) << app->screen().text();
}

}  // namespace script_highlight_test
