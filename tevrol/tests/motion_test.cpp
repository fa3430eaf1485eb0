#include "tevrol/actions/motion.hpp"

#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions {
// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace motion_test {

using state::EditorMode;
using testing::Editor;

struct Case {
    const char* name;
    const char* text;  // the cursor marked with "|"
    EditorMode mode;
    Action action;
    const char* want;
};

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    Editor e(c.text);
    e.state.mode = c.mode;
    Action a = c.action;
    a.execute(e.state);
    EXPECT_EQ(e.text(), c.want);
}

const EditorMode N = EditorMode::Normal, I = EditorMode::Insert;

TEST(Motion, CharacterAndLineMotions) {
    const Case cases[] = {
        {"forward stops at the last character in Normal mode", "|abc", N, MoveForward{5}, "ab|c"},
        {"forward reaches the line end in Insert mode", "|abc", I, MoveForward{5}, "abc|"},
        {"forward leaves a column past the limit", "abc|>6", N, MoveForward{1}, "abc|>6"},
        {"forward by 0 moves nothing", "|abc", N, MoveForward{0}, "|abc"},
        {"backward from past the end lands before the limit", "abc|>6", N, MoveBackward{1}, "a|bc"},
        {"backward stops at 0", "a|bc", N, MoveBackward{9}, "|abc"},
        {"up keeps the column", "ab\nabcdef|", N, MoveUp{1}, "ab|>6\nabcdef"},
        {"down stops at the last row", "|a\nb\nc", N, MoveDown{7}, "a\nb\n|c"},
        {"first skips ASCII blanks", "  \tx|y", N, MoveToFirst{}, "  \t|xy"},
        {"first on a line of blanks", "  |  ", N, MoveToFirst{}, "|    "},
        {"end in Normal mode", "|abc", N, MoveToEndOfLine{}, "ab|c"},
        {"end in Insert mode", "|abc", I, MoveToEndOfLine{}, "abc|"},
        {"last row keeps the column", "a|b\nc\nd", N, MoveToLastRow{}, "ab\nc\nd|"},
        {"find forward", "|a.b.c", N, FindForward{U'.'}, "a|.b.c"},
        {"find forward without a further occurrence", "a|.b", N, FindForward{U'.'}, "a|.b"},
        {"find placeholder does nothing", "|a.b", N, FindForward{no_char}, "|a.b"},
        {"till next to the cursor stays", "|ax", N, TillForward{U'x'}, "|ax"},
        {"till", "|abx", N, TillForward{U'x'}, "a|bx"},
    };
    for (const auto& c : cases) run(c);
}

TEST(Motion, WordMotionsTreatALineEndAsNoBoundary) {
    const Case cases[] = {
        {"two words on two lines are one run", "|foo\nbar", N, MoveWordForward{1}, "fo|o\nbar"},
        {"a run across the line end", "foo |bar\nbaz qux", N, MoveWordForward{1}, "foo bar\nbaz |qux"},
        {"blanks are skipped", "|a   b", N, MoveWordForward{1}, "a   |b"},
        {"trailing blanks stop on the first", "|a   ", N, MoveWordForward{1}, "a|   "},
        {"last character before an empty line", "fo|o\n\nx", N, MoveWordForward{1}, "foo\n|\nx"},
        {"from an empty line", "a\n|\nb", N, MoveWordForward{1}, "a\n\n|b"},
        {"punctuation is a class of its own", "|foo.bar", N, MoveWordForward{1}, "foo|.bar"},
        {"count", "|a b c d", N, MoveWordForward{2}, "a b |c d"},
        {"end: trailing blanks", "fo|o   ", N, MoveWordForwardToEndOfWord{1}, "foo  | "},
        {"end: next word", "|foo bar", N, MoveWordForwardToEndOfWord{1}, "fo|o bar"},
        {"end: from the end of a word", "fo|o bar", N, MoveWordForwardToEndOfWord{1}, "foo ba|r"},
        {"end: over empty lines", "f|o\n\n\nab", N, MoveWordForwardToEndOfWord{1}, "fo\n\n\na|b"},
        {"end: on the last character of the text", "ab|c", N, MoveWordForwardToEndOfWord{1}, "ab|c"},
        {"back: to column 0 whatever is there", "(fo|o", N, MoveWordBackward{1}, "|(foo"},
        {"back: over a blank", "foo |bar", N, MoveWordBackward{1}, "|foo bar"},
        {"back: start of the word", "foo b|ar", N, MoveWordBackward{1}, "foo |bar"},
        {"back: from column 0 to the line above", "abc\n|d", N, MoveWordBackward{1}, "ab|c\nd"},
        {"back: at the start of the text", "|abc", N, MoveWordBackward{1}, "|abc"},
    };
    for (const auto& c : cases) run(c);
}

TEST(Motion, Paragraphs) {
    const Case cases[] = {
        {"forward to the next empty line", "|a\nb\n\nc", N, MoveParagraphForward{}, "a\nb\n|\nc"},
        {"forward past empty lines first", "a\n|\n\nb\nc\n\nd", N, MoveParagraphForward{},
         "a\n\n\nb\nc\n|\nd"},
        {"forward without empty lines", "|ab\ncd", N, MoveParagraphForward{}, "ab\nc|d"},
        {"a line of blanks is no boundary", "|a\n  \nb", N, MoveParagraphForward{}, "a\n  \n|b"},
        {"backward", "a\n\nb\nc|d", N, MoveParagraphBackward{}, "a\n|\nb\ncd"},
        {"backward to the start", "ab\nc|d", N, MoveParagraphBackward{}, "|ab\ncd"},
    };
    for (const auto& c : cases) run(c);
}

TEST(Motion, MatchingBracket) {
    auto l = Lines::from_text("(a(b)c)\n(]\n{\n\n}");
    EXPECT_EQ(helper::find_matching_bracket(l, 0, 0), (Position{0, 6}));
    EXPECT_EQ(helper::find_matching_bracket(l, 0, 6), (Position{0, 0}));
    EXPECT_EQ(helper::find_matching_bracket(l, 0, 2), (Position{0, 4}));
    EXPECT_EQ(helper::find_matching_bracket(l, 1, 0), std::nullopt);
    EXPECT_EQ(helper::find_matching_bracket(l, 0, 1), std::nullopt);
    EXPECT_EQ(helper::find_matching_bracket(l, 2, 0), (Position{4, 0}));
    EXPECT_EQ(helper::find_matching_bracket(l, 4, 0), (Position{2, 0}));
    run({"% moves to the partner", "|(ab)", N, MoveToMatchinBracket{}, "(ab|)"});
    run({"% from past the end looks at the last character", "(ab)|>7", N, MoveToMatchinBracket{}, "|(ab)"});
}

TEST(Motion, PagesUseTheLinesShown) {
    struct PageCase {
        const char* name;
        std::size_t top, row;
        Action action;
        std::size_t want_top, want_row;
    };
    const PageCase cases[] = {
        {"page down at the end", 80, 85, MovePageDown{}, 80, 99},
        {"page down", 10, 12, MovePageDown{}, 30, 30},
        {"page up at the top", 0, 5, MovePageUp{}, 0, 0},
        {"page up", 50, 55, MovePageUp{}, 30, 49},
        {"half page down", 0, 95, MoveHalfPageDown{}, 0, 99},
        {"half page up", 0, 15, MoveHalfPageUp{}, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state::EditorState s(Lines(std::vector<Line>(100, Line(U"x"))));
        s.view.lines_shown = 20;
        s.view.top_row = c.top;
        s.cursor.row = c.row;
        Action a = c.action;
        a.execute(s);
        EXPECT_EQ(s.view.top_row, c.want_top);
        EXPECT_EQ(s.cursor.row, c.want_row);
    }
}

TEST(Motion, VisualSelectionFollowsTheCursor) {
    Editor e("ab|c\ndef\nghi");
    e.state.mode = EditorMode::Visual;
    e.state.selection = state::Selection{std::nullopt, {0, 2}, {0, 2}, false};
    Action(MoveDown{1}).execute(e.state);
    EXPECT_EQ(e.state.selection->end, (Position{1, 2}));
    e.state.selection = state::Selection{Position{0, 0}, {0, 0}, {0, 2}, true};
    Action(MoveDown{1}).execute(e.state);
    EXPECT_EQ(e.state.selection->start, (Position{0, 0}));
    EXPECT_EQ(e.state.selection->end, (Position{2, 2}));
    Action(MoveToFirstRow{}).execute(e.state);
    EXPECT_EQ(e.state.selection->start, (Position{0, 0}));
    EXPECT_EQ(e.state.selection->end, (Position{0, 2}));
}

TEST(Motion, NothingHappensWithoutLines) {
    state::EditorState s{Lines{}};
    for (Action a : {Action(MoveWordForward{1}), Action(MoveWordBackward{1}), Action(MoveDown{3}),
                     Action(MoveToLastRow{}), Action(MovePageDown{}), Action(MoveParagraphForward{})}) {
        a.execute(s);
        EXPECT_EQ(s.cursor, (Position{0, 0})) << kind_name(a.kind());
    }
}

}  // namespace motion_test
}  // namespace tevrol::actions
