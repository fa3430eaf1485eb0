// A diff page in the main pane: only the visible rows of a long diff are made, and they are the rows the
// page's index gives for that range.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/git/diff_lines.hpp"
#include "ostrel_tui/git/diff_page.hpp"
#include "support/text_diff.hpp"

namespace diff_view_test {

TEST(DiffView, ALongDiffDrawsOnlyTheVisibleRows) {
    // Two 10,000-line texts, every 50th line changed: 200 hunks.
    std::string a, b;
    for (int i = 0; i < 10000; ++i) {
        a += "line " + std::to_string(i) + "\n";
        b += (i % 50 == 7 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    ostrel_core::git::Diff diff;
    diff.file = ostrel_tui::testing::text_diff(a, b);
    ostrel_tui::git::DiffSource src;
    src.title = "Changes";
    src.repo = true;
    src.diff = &diff;
    src.width = 78;
    auto page = std::make_shared<const ostrel_tui::read::Page>(ostrel_tui::git::diff_page(src));
    ASSERT_TRUE(page->diff);
    ASSERT_EQ(page->diff->at.size(),
              200u * 9u);  // a header, three lines each side of a removed and an added one
    const ostrel_tui::views::Tab tab{ostrel_tui::views::TabKind::Changes, "a.md", {}, "Changes", 1};
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    ostrel_tui::views::MainIn in;
    in.tab = &tab;
    in.page = page;
    in.top = 1000;
    in.diff_rows = [&](std::size_t first, std::size_t end) {
        asked.emplace_back(first, end);
        return ostrel_tui::git::diff_lines(*page->diff, *diff.file, true, page->rows, first, end);
    };
    const termkit::Rect screen{0, 0, 80, 20};
    termkit::Buffer buf(screen);
    ostrel_tui::draw::Frame frame{buf, screen, std::nullopt};
    ostrel_tui::draw::main(frame, in, screen);
    ASSERT_EQ(asked, (std::vector<std::pair<std::size_t, std::size_t>>{{1000, 1020}}));
    const std::vector<termkit::Line> want =
        ostrel_tui::git::diff_lines(*page->diff, *diff.file, true, page->rows, 1000, 1001);
    std::string drawn;
    for (std::uint16_t x = 1; x < 79; ++x) drawn += buf.at(x, 0).symbol;
    std::string text = ostrel_tui::read::row_text(want[0]);
    text.resize(78, ' ');
    EXPECT_EQ(drawn, text);
}

}  // namespace diff_view_test
