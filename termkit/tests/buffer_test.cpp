/*
 * Checks how the cell buffer stores text and styles, from single writes up to lines, copies and
 * the symbols inside the cells. Much of it concerns characters two columns wide: whatever
 * overwrites, resets or copies one half must leave no orphaned other half, which check_invariant()
 * and the expected rows confirm. Expected rows hold a wide character once, so they have fewer
 * characters than the buffer has columns. The random test compares put() with a plain cluster by
 * cluster drawing built from graphemes() and set_symbol().
 */
#include "termkit/buffer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "buffer_text.hpp"
#include "termkit/unicode.hpp"

namespace termkit {
namespace {

using testing::runs;

constexpr const char* zhong = "\xe4\xb8\xad";  // a wide CJK character

TEST(Buffer, PutCutsAtTheEdgeAndKeepsWidePairsWhole) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::string text;
        // A limit in columns counted from x; 0xFFFF is more than the six columns of the buffer, so
        // there only the edge cuts.
        std::uint16_t max_width;
        std::string row;
        // The column after the last cluster drawn, not after the last one asked for. With x = 4,
        // "a" fills column 4 and the wide character would need 5 and 6, so the end is 5 and column
        // 5 stays blank.
        std::uint16_t end;
    } cases[] = {
        {"plain", 0, "abc", 0xFFFF, "abc   ", 3},
        {"cut at buffer edge", 3, "abcdef", 0xFFFF, "   abc", 6},
        {"cut at max width", 1, "abcdef", 2, " ab   ", 3},
        {"wide", 0, std::string("a") + zhong + "b", 0xFFFF, std::string("a") + zhong + "b  ", 4},
        {"wide straddling edge not drawn", 4, std::string("a") + zhong, 0xFFFF, "    a ", 5},
        {"wide straddling limit", 0, std::string("a") + zhong + "b", 2, "a     ", 1},
        {"controls as spaces", 0,
         "a\tb\x1b"
         "c",
         0xFFFF, "a b c ", 5},
        {"C1 and DEL as spaces", 0,
         "a\xc2\x9b"
         "b\x7f",
         0xFFFF, "a b   ", 4},
        {"CR LF two spaces", 0, "a\r\nb", 0xFFFF, "a  b  ", 4},
        {"lone combining mark dropped", 0,
         "\xcc\x81"
         "a",
         0xFFFF, "a     ", 1},
        {"combining mark joins its base", 0, "e\xcc\x81", 0xFFFF, "e\xcc\x81     ", 1},
        {"invalid UTF-8 repaired", 0, "a\xff", 0xFFFF, "a\xef\xbf\xbd    ", 2},
        {"outside", 6, "abc", 0xFFFF, "      ", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, 6, 1});
        const Position end = buf.put(c.x, 0, c.text, {}, c.max_width);
        EXPECT_EQ(buf.rows()[0], c.row);
        EXPECT_EQ(end.x, c.end);
        EXPECT_TRUE(buf.check_invariant());
    }
}

// A write that lands on one half of a wide pair has to blank the half it does not cover. In the
// last case "y" goes to column 2 and the new wide character to 3 and 4, so column 1 loses its
// right half and column 5 its left half, and both become blanks.
TEST(Buffer, WritingIntoHalfOfAWideClusterBlanksTheOtherHalf) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::string text;
        std::string row;
    } cases[] = {
        {"left half", 1, "x", " x  " + std::string(zhong)},  // the wide at 1..2 loses its right half
        {"right half", 2, "x", "  x " + std::string(zhong)},
        {"wide over right half", 2, zhong, "  " + std::string(zhong) + std::string(zhong)},
        {"wide over two wides", 2, std::string("y") + zhong, "  y" + std::string(zhong) + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, 6, 1});
        buf.put(1, 0, std::string(zhong) + " " + zhong, {});  // wide at 1-2, blank at 3, wide at 4-5
        buf.put(c.x, 0, c.text, {});
        EXPECT_EQ(buf.rows()[0], c.row);
        EXPECT_TRUE(buf.check_invariant());
    }
    Buffer buf(Rect{0, 0, 4, 2});
    buf.put(0, 0, std::string(zhong) + zhong, {});
    // Columns 1 and 2 are the right half of one pair and the left half of the next, so resetting
    // two cells clears all four.
    buf.reset(Rect{1, 0, 2, 1});
    EXPECT_EQ(buf.rows()[0], "    ");
    buf.put(0, 1, std::string(zhong) + zhong, {});
    // Filling column 3 cuts the second pair. Column 2 becomes a blank that keeps its plain style,
    // since only the filled cell turns red.
    buf.fill(Rect{3, 1, 1, 1}, Style{}.with_bg(Color::red));
    EXPECT_EQ(runs(buf, 1), std::string("[") + zhong + " |][ |bg=red]");
}

// A copy can cut a wide pair in either buffer, at either edge of the area, and each cut half
// becomes a blank in the style of the buffer it came from. The source is bold and the target
// plain, so the runs show which is which: with the source's pair at columns 1 and 2 and a copy
// from column 2, that column is a bold blank; with the target's own pair there, column 1 is a
// plain one.
TEST(Buffer, CopyTakesTheAreasCellsAndMendsPairsCutAtItsEdges) {
    const std::string z = zhong;
    struct Case {
        const char* name;
        std::string into;  // this buffer's row before the copy
        std::string from;  // the row copied from
        Rect area;
        std::string row;
        std::string style;
    } cases[] = {
        {"plain cells and their style", "abcdef", "uvwxyz", Rect{1, 0, 3, 1}, "avwxef",
         "[a|][vwx|bold][ef|]"},
        {"wide inside", "abcdef", "u" + z + "xyz", Rect{1, 0, 3, 1}, "a" + z + "xef",
         "[a|][" + z + "x|bold][ef|]"},
        {"source's wide cut at the left edge", "abcdef", "u" + z + "xyz", Rect{2, 0, 3, 1}, "ab xyf",
         "[ab|][ xy|bold][f|]"},
        {"source's wide cut at the right edge", "abcdef", "u" + z + "xyz", Rect{0, 0, 2, 1}, "u cdef",
         "[u |bold][cdef|]"},
        {"this buffer's wide cut at the left edge", "a" + z + "def", "uvwxyz", Rect{2, 0, 3, 1}, "a wxyf",
         "[a |][wxy|bold][f|]"},
        {"this buffer's wide cut at the right edge", "ab" + z + "ef", "uvwxyz", Rect{0, 0, 3, 1}, "uvw ef",
         "[uvw|bold][ ef|]"},
        {"clipped to both buffers", "abcdef", "uvwxyz", Rect{4, 0, 9, 3}, "abcdyz", "[abcd|][yz|bold]"},
        {"empty area", "abcdef", "uvwxyz", Rect{2, 0, 0, 1}, "abcdef", "[abcdef|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer into(Rect{0, 0, 6, 1}), from(Rect{0, 0, 6, 1});
        into.put(0, 0, c.into, {});
        from.put(0, 0, c.from, Style{}.added(Modifier::Bold));
        into.copy(from, c.area);
        EXPECT_EQ(into.rows()[0], c.row);
        EXPECT_EQ(runs(into, 0), c.style);
        EXPECT_TRUE(into.check_invariant());
    }
}

TEST(Buffer, StylesPatchOntoCells) {
    // The area starts at (2, 1), so coordinates are those of the screen and not offsets into the
    // buffer: columns 2 to 9, rows 1 and 2.
    Buffer buf(Rect{2, 1, 8, 2});
    // The rectangle is larger than the buffer on every side and is clipped to it.
    buf.fill(Rect{0, 0, 20, 20}, Style{}.with_fg(Color::white).with_bg(Color::black).added(Modifier::Bold));
    // The text names no background and so keeps the black below it, while bold is taken away and
    // italic added.
    buf.put(3, 1, "ab", Style{}.with_fg(Color::rgb(1, 2, 3)).removed(Modifier::Bold).added(Modifier::Italic));
    buf.set_style(Rect{5, 1, 2, 2},
                  Style{}.with_underline_color(Color::indexed(200)).added(Modifier::Underlined));
    EXPECT_EQ(runs(buf, 1),
              "[ |fg=white bg=black bold][ab|fg=rgb(1,2,3) bg=black italic]"
              "[  |fg=white bg=black ul=#200 bold+underlined][   |fg=white bg=black bold]");
    EXPECT_EQ(runs(buf, 2),
              "[   |fg=white bg=black bold][  |fg=white bg=black ul=#200 bold+underlined][   |fg=white "
              "bg=black bold]");
    buf.reset(Rect{2, 2, 8, 1});
    EXPECT_EQ(runs(buf, 2), "[        |]");
    EXPECT_EQ(buf.cell({0, 0}), nullptr);
    // (9, 2) is the last cell inside; (0, 0) above lies outside and yields a null pointer, which
    // callers have to check.
    EXPECT_NE(buf.cell({9, 2}), nullptr);
}

TEST(Style, PatchAndEquality) {
    const Style base = Style{}.with_fg(Color::red).added(Modifier::Bold | Modifier::Italic);
    const Style top = Style{}.with_bg(Color::reset()).removed(Modifier::Bold).added(Modifier::Dim);
    // The top style names no foreground, so red stays. Removing bold takes it out of the added set
    // and records it in the removed one, so that the result still clears bold when it is patched
    // onto something else.
    const Style got = base.patch(top);
    EXPECT_EQ(got.fg, Color::red);
    EXPECT_EQ(got.bg, Color::reset());
    EXPECT_EQ(got.add, Modifier(Modifier::Italic | Modifier::Dim));
    EXPECT_EQ(got.sub, Modifier(Modifier::Bold));
    // An absent colour is not the default colour, and a named colour is not its index.
    EXPECT_NE(Style{}, Style{}.with_fg(Color::reset()));
    EXPECT_NE(Style{}.with_fg(Color::red), Style{}.with_fg(Color::indexed(1)));
    EXPECT_NE(Style{}.with_fg(Color::rgb(1, 2, 3)), Style{}.with_fg(Color::rgb(1, 2, 4)));
    EXPECT_NE(Style{}.removed(Modifier::Bold), Style{});
}

TEST(Buffer, LinesTakeTheirStyleAndAlignment) {
    struct Case {
        Alignment align;
        std::string row;
    } cases[] = {
        {Alignment::Left, "ab cd     "}, {Alignment::Center, "  ab cd   "}, {Alignment::Right, "     ab cd"}};
    // The text is 5 columns wide in an area of 10. Centred, the odd column left over goes to the
    // right: 2 blanks before and 3 after.
    for (const Case& c : cases) {
        Buffer buf(Rect{0, 0, 10, 1});
        Line line({Span("ab", Style{}.with_fg(Color::green)), Span(" cd")}, Style{}.with_bg(Color::blue),
                  c.align);
        buf.render_line(buf.area(), line);
        EXPECT_EQ(buf.rows()[0], c.row);
    }
    // The line's blue reaches the whole width, even the last column where no character fits, and
    // the green span keeps it because it sets just a foreground.
    Buffer buf(Rect{0, 0, 6, 1});
    buf.render_line(buf.area(),
                    Line({Span("ab", Style{}.with_fg(Color::green)), Span(std::string("cde") + zhong + "f")},
                         Style{}.with_bg(Color::blue)));
    // Cut at the edge: the wide character does not fit into the last column, and nothing after it is drawn.
    EXPECT_EQ(runs(buf, 0), "[ab|fg=green bg=blue][cde |bg=blue]");
    // Alignment measures what is drawn: the tab is a blank of one column.
    Buffer tabbed(Rect{0, 0, 6, 1});
    tabbed.render_line(tabbed.area(), Line({Span("a\tb")}, {}, Alignment::Right));
    EXPECT_EQ(tabbed.rows()[0], "   a b");
    Buffer narrow(Rect{0, 0, 4, 1});
    // The limit of 3 leaves one column after "ab". The wide character does not fit there, and "c",
    // which would, is not drawn either, so text never closes up over a gap.
    narrow.put_line(0, 0, Line({Span("ab"), Span(zhong), Span("c")}), 3);
    EXPECT_EQ(narrow.rows()[0], "ab  ");
}

// A text drawn by `put` is its clusters one after another, as `set_symbol` writes them: the quick path
// for ASCII included, over random mixes of ASCII, combining marks, wide characters, long ZWJ sequences
// (held outside the cell) and stray bytes.
TEST(Buffer, PutDrawsTheTextsClustersOneByOne) {
    // The last piece is 18 bytes long, three characters of 4 bytes and two joiners of 3, so as one
    // cluster it exceeds the 15 bytes a cell can hold. The lone accent joins whatever piece comes
    // before it, which makes clusters that are not in this list.
    const std::string_view pieces[] = {
        "a",        "Z",
        " ",        "e\xcc\x81",
        "\xcc\x81", zhong,
        "\xff",     "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    const Style style = Style{}.with_fg(Color::green);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        const auto x = static_cast<std::uint16_t>(rng() % 4);
        SCOPED_TRACE(text);
        Buffer got(Rect{0, 0, 8, 1}), want(Rect{0, 0, 8, 1});
        // Something to overwrite: wide pairs under the text and at its end.
        got.put(0, 0, std::string(zhong) + "x" + zhong + "yz", {});
        // Both buffers start from the same 7 columns of old content; a difference in how cut pairs
        // are mended then shows as well.
        want.put(0, 0, std::string(zhong) + "x" + zhong + "yz", {});
        const Position end = got.put(x, 0, text, style);
        std::uint32_t cx = x;
        for (const Grapheme& g : graphemes(text)) {
            // A cluster without width is dropped and takes no column, such as an accent at the
            // very start of the text.
            if (g.width == 0) continue;
            // The first cluster that does not fit ends the text, even if a narrower one follows.
            // cx then stays at the column put() must return.
            if (cx + static_cast<std::uint32_t>(g.width) > 8) break;
            // put() repairs stray bytes itself, so the reference needs the repaired text to end up
            // with equal cells.
            want.set_symbol(static_cast<std::uint16_t>(cx), 0,
                            to_valid_utf8(text.substr(g.start, g.end - g.start)), g.width, style);
            cx += static_cast<std::uint32_t>(g.width);
        }
        ASSERT_EQ(got.cells(), want.cells());
        ASSERT_EQ(end.x, cx);
        ASSERT_TRUE(got.check_invariant());
    }
}

// A cell's symbol keeps its text whether it lies in the cell or outside it (past 15 bytes), through
// copies, moves and assignments between the two kinds; symbols are equal exactly when their texts are.
TEST(Symbol, KeepsItsTextAcrossKinds) {
    const std::string texts[] = {"",
                                 " ",
                                 "x",
                                 "e\xcc\x81",
                                 std::string(15, 'a'),
                                 std::string(16, 'a'),
                                 std::string(16, 'b'),
                                 std::string(40, 'a')};
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE(a + "|" + b);
            Symbol sa(a), sb(b);
            EXPECT_EQ(sa.view(), a);
            EXPECT_EQ(sa.empty(), a.empty());
            EXPECT_EQ(sa == sb, a == b);
            Symbol copied(sa);
            EXPECT_EQ(copied.view(), a);
            copied = sb;
            EXPECT_EQ(copied.view(), b);
            // The copy must not share or take over the text of its source.
            EXPECT_EQ(sb.view(), b);
            Symbol moved(std::move(copied));
            EXPECT_EQ(moved.view(), b);
            EXPECT_EQ(copied.view(), " ");  // a moved-from symbol is a blank
            moved = std::move(sa);
            EXPECT_EQ(moved.view(), a);
            moved = std::string_view(b);
            EXPECT_EQ(moved == sb, true);
            // Here the symbol holds b, which for the longer texts lies outside the cell; setting
            // one byte must replace it entirely and compare equal to a symbol built from "q".
            moved.set_byte('q');
            EXPECT_EQ(moved.view(), "q");
            EXPECT_EQ(moved == Symbol("q"), true);
        }
    }
}

}  // namespace
}  // namespace termkit
