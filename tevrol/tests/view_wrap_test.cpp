#include <gtest/gtest.h>

#include <random>

#include "support/marked.hpp"
#include "tevrol/state/view.hpp"
#include "tevrol/view/line_wrapper.hpp"
#include "tevrol/view/view.hpp"

namespace tevrol::view {
namespace {

TEST(LineWrapper, BreakPoints) {
    struct Case {
        const char* name;
        std::u32string_view line;
        std::size_t width;
        std::vector<std::size_t> want;
    };
    const Case cases[] = {
        {"words", U"aaa bbb", 5, {0, 4}},
        {"a word longer than the row is cut", U"aaaaaaa", 5, {0, 5}},
        {"overflowing blanks stay on their row", U"aaaaa   bb", 5, {0, 8}},
        {"only blanks after the overflow", U"aaaaa   ", 5, {0}},
        {"wide character alone in a narrow view", U"界", 1, {0}},
        {"wide characters", U"界界界", 4, {0, 2}},
        {"tab counts its width", U"a\tb", 3, {0, 2}},
        {"empty line", U"", 5, {0}},
        {"several rows", U"ab cd ef gh", 5, {0, 6}},
        {"zero width treated as one", U"abc", 0, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineWrapper::break_points(c.line, c.width, 2), c.want);
    }
}

TEST(LineWrapper, PositionAndColumnAt) {
    EXPECT_EQ(LineWrapper::position(U"aaa bbb", 5, 5, 2), (std::pair<std::size_t, std::size_t>{1, 1}));
    EXPECT_EQ(LineWrapper::position(U"aaaaa   bb", 7, 5, 2), (std::pair<std::size_t, std::size_t>{0, 4}));
    EXPECT_EQ(LineWrapper::position(U"abc", 9, 5, 2), (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(LineWrapper::position(U"aaaaa", 5, 5, 2), (std::pair<std::size_t, std::size_t>{0, 4}));
    EXPECT_EQ(LineWrapper::col_at(U"aaa bbb", 1, 1, 5, 2, false), 5u);
    EXPECT_EQ(LineWrapper::col_at(U"aaa bbb", 1, 9, 5, 2, false), 6u);
    EXPECT_EQ(LineWrapper::col_at(U"aaa bbb", 1, 9, 5, 2, true), 7u);
    EXPECT_EQ(LineWrapper::col_at(U"aaa bbb", 0, 9, 5, 2, true), 3u);
    EXPECT_EQ(LineWrapper::col_at(U"aaa bbb", 7, 0, 5, 2, false), 4u);
    EXPECT_EQ(LineWrapper::col_at(U"界b", 0, 1, 5, 2, false), 0u);
    EXPECT_EQ(LineWrapper::col_at(U"", 0, 3, 5, 2, false), 0u);
}

// A long line keeps its row starts between calls and wraps again from the changed place only: after every
// edit (typed at the end, in the middle, removed, changed in place at the same address, another width) the
// starts must be those of a walk from the line's start, which a wrapper that has forgotten the line makes.
TEST(LineWrapper, LongLineAfterEditsWrapsAsFromItsStart) {
    std::mt19937 rng(79);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::u32string pieces[] = {U"word ", U"a ", U"longerword", U"  ", U"\t", U"界", U"x", U" "};
    auto text = [&](std::size_t n) {
        std::u32string t;
        while (t.size() < n) t += pieces[pick(std::size(pieces))];
        return t;
    };
    // Fills every kept place with unrelated long lines, so that the next call walks from the start.
    auto forget = [&](std::size_t width) {
        for (int i = 0; i < 5; ++i) {
            const std::u32string other(20'000, static_cast<char32_t>(U'a' + i));
            (void)LineWrapper::break_points(other, width, 2);
        }
    };
    std::u32string line = text(40'000);
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        switch (pick(6)) {
            case 0:
                line += text(1 + pick(30));
                break;
            case 1:
                line.insert(pick(line.size()), text(1 + pick(300)));
                break;
            case 2:
                line.erase(pick(line.size() / 2), pick(500));
                break;
            case 3:
                line[pick(line.size())] = pieces[pick(std::size(pieces))][0];
                break;
            default: {
                // Just after a row start, where the start itself may move: a blank there, or a letter.
                const auto starts = LineWrapper::break_points(line, 100, 2);
                const std::size_t at = std::min(line.size() - 1, starts[pick(starts.size())] + pick(12));
                line[at] = pick(2) ? U' ' : U'z';
                break;
            }
        }
        const std::size_t width = step % 10 == 9 ? 37 : 100;
        const std::size_t past = pick(2) ? LineWrapper::npos : pick(line.size());
        const std::size_t most = pick(2) ? LineWrapper::npos : pick(600);
        const auto got = LineWrapper::break_points(line, width, 2, past, most);
        const auto all = LineWrapper::break_points(line, width, 2);
        const std::size_t col = pick(line.size() + 1);
        const auto at = LineWrapper::position(line, col, width, 2);
        forget(width);
        EXPECT_EQ(got, LineWrapper::break_points(line, width, 2, past, most));
        forget(width);
        EXPECT_EQ(all, LineWrapper::break_points(line, width, 2));
        forget(width);
        EXPECT_EQ(at, LineWrapper::position(line, col, width, 2));
    }
}

// A long row of the editor keeps its row starts between frames, told by the text's version, and is wrapped
// again from the changed place after each key: the starts must be those of the same row in a text of its
// own (whose version tells nothing, so it is wrapped from its start), at each step of typing and deleting
// around row breaks and of undoing it all.
TEST(LineWrapper, EditedRowWrapsAsFromItsStart) {
    constexpr std::uint16_t width = 30;
    std::u32string row;
    while (row.size() < 20'000) row += U"word" + std::u32string(1, U'a' + row.size() % 7) + U" ";
    testing::Editor e("above\n|x\nbelow");
    e.state.lines.replace(1, row);
    e.state.view.wrap = true;
    e.state.view.tab_width = 4;
    auto starts_of = [&](const Lines& lines) {
        std::vector<std::size_t> out;
        LineWrapper::break_points_into(out, lines, 1, width, 4);
        return out;
    };
    // The column of a row break `k` rows before the row's end, moved by `by`.
    auto near_break = [&](std::size_t k, std::ptrdiff_t by) {
        const std::vector<std::size_t> s = starts_of(e.state.lines);
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s[s.size() - 1 - k]) + by);
    };
    struct Case {
        const char* name;
        std::ptrdiff_t k, by;  // where the cursor goes first (k < 0: stays)
        const char* keys;
    };
    const Case cases[] = {
        {"typed at the end", -1, 0, "A and more words<Esc>"},
        {"typed well before the end", 300, 3, "iinside<Esc>"},
        {"a blank typed just before a break", 2, -1, "i <Esc>"},
        {"a letter typed at a break", 2, 0, "iq<Esc>"},
        {"wide characters across a break", 5, -1, "i界界界<Esc>"},
        {"a grapheme cluster across a break", 4, -1, "ie\u0301\U0001F469\u200D\U0001F4BB<Esc>"},
        {"deleted back over a break", 3, 2, "i<BS><BS><BS><BS><BS><BS><Esc>"},
        {"deleted forward over a break", 6, -2, "xxxxx"},
        {"a whole word deleted at a break", 7, 0, "dw"},
        {"typing undone", -1, 0, "uuu"},
        {"undone all", -1, 0, "uuuuuuu"},
        {"redone", -1, 0, "<C-r><C-r><C-r>"},
    };
    termkit::Buffer buf({0, 0, width, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.k >= 0) e.state.cursor = {1, near_break(static_cast<std::size_t>(c.k), c.by)};
        // Each key drawn on its own, as the program draws a frame after every key.
        for (const auto& key : testing::parse_keys(c.keys)) {
            e.handler.key_handler.on_event(key, e.state);
            EditorView(e.state).render({0, 0, width, 10}, buf);
        }
        const Lines alone{U"above", std::u32string_view(e.state.lines[1]), U"below"};
        const std::vector<std::size_t> got = starts_of(e.state.lines), want = starts_of(alone);
        EXPECT_EQ(got, want);
        EXPECT_EQ(LineWrapper::position(e.state.lines, 1, e.state.cursor.col, width, 4),
                  LineWrapper::position(alone, 1, e.state.cursor.col, width, 4));
    }
}

TEST(Viewport, Horizontal) {
    state::ViewState v;
    Line line(40, U'x');
    EXPECT_EQ(v.update_viewport_horizontal(5, 10, &line), 6u);
    EXPECT_EQ(v.update_viewport_horizontal(5, 8, &line), 6u);
    EXPECT_EQ(v.update_viewport_horizontal(5, 3, &line), 3u);
    EXPECT_EQ(v.update_viewport_horizontal(5, 3, nullptr), 0u);
    Line shortl(U"abc");
    v.first_col = 0;
    EXPECT_EQ(v.update_viewport_horizontal(5, 3, &shortl), 0u);
}

TEST(Viewport, VerticalWithWrapping) {
    // Row 1 is ten screen rows tall at width 4.
    Lines lines{U"a", Line(40, U'x'), U"b", U"c", U"d"};
    state::ViewState v;
    v.update_viewport_vertical_wrap(4, 3, {1, 9}, lines);  // the third screen row of row 1
    EXPECT_EQ(v.top_row, 1u);
    EXPECT_EQ(v.top_subrow, 0u);
    v.update_viewport_vertical_wrap(4, 3, {1, 13}, lines);  // its fourth
    EXPECT_EQ(v.top_row, 1u);
    EXPECT_EQ(v.top_subrow, 1u);
    v.update_viewport_vertical_wrap(4, 3, {4, 0}, lines);
    EXPECT_EQ(v.top_row, 2u);
    EXPECT_EQ(v.top_subrow, 0u);
    v.update_viewport_vertical_wrap(4, 3, {1, 0}, lines);  // above the view
    EXPECT_EQ(v.top_row, 1u);
    EXPECT_EQ(v.top_subrow, 0u);
    v.top_row = 99;
    v.update_viewport_vertical_wrap(4, 3, {4, 0}, lines);
    EXPECT_EQ(v.top_row, 4u);
}

}  // namespace
}  // namespace tevrol::view
