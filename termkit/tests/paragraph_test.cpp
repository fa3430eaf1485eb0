/*
 * Checks how a paragraph breaks, scrolls, aligns and styles its text. Each case is rendered into a
 * new buffer, whose rows are compared as strings padded with blanks to the full width.
 */
#include "termkit/paragraph.hpp"

#include <gtest/gtest.h>

#include "buffer_text.hpp"

namespace termkit {
namespace {

std::vector<std::string> draw(const Paragraph& p, std::uint16_t width, std::uint16_t height) {
    Buffer buf(Rect{0, 0, width, height});
    p.render(buf.area(), buf);
    return buf.rows();
}

TEST(Paragraph, Wrapping) {
    // Widths count terminal cells, not characters: 中 takes two, so in a width of 3 only one fits,
    // with a blank after it. In a width of 1 it cannot be shown and leaves an empty row.
    struct Case {
        const char* name;
        std::string text;
        std::optional<Wrap> wrap;
        std::uint16_t width;
        std::vector<std::string> rows;
    } cases[] = {
        {"no wrap cuts", "hello world", std::nullopt, 5, {"hello", "     "}},
        {"words", "aaa bbb ccc", Wrap{}, 7, {"aaa bbb", "ccc    "}},
        {"break drops blanks", "aaa   bbb", Wrap{}, 5, {"aaa  ", "bbb  "}},
        {"long word cut", "abcdefghij x", Wrap{}, 4, {"abcd", "efgh", "ij x"}},
        {"leading blanks kept", "  ab cd", Wrap{}, 4, {"  ab", "cd  "}},
        {"leading blanks trimmed", "  ab cd", Wrap{true}, 4, {"ab  ", "cd  "}},
        {"trailing blanks cut", "ab      ", Wrap{}, 4, {"ab  "}},
        {"wide clusters", "中文 字", Wrap{}, 3, {"中 ", "文 ", "字 "}},
        {"control as blank", "a\tb", Wrap{}, 2, {"a ", "b "}},
        {"lines", "ab\n\ncd", Wrap{}, 3, {"ab ", "   ", "cd "}},
        {"width 1", "ab", Wrap{}, 1, {"a", "b"}},
        {"too wide for width 1", "中x", Wrap{}, 1, {" ", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paragraph p{Text::raw(c.text), {}, c.wrap, 0};
        EXPECT_EQ(draw(p, c.width, static_cast<std::uint16_t>(c.rows.size())), c.rows);
        // The height drawn is the number of expected rows, so surplus lines would go unseen;
        // line_count catches them. The case without wrapping lists an extra blank row, which is
        // not a line of text.
        if (c.wrap) {
            EXPECT_EQ(p.line_count(c.width), c.rows.size());
        }
    }
}

TEST(Paragraph, ScrollStylesAndAlignment) {
    Paragraph p;
    p.text = Text(
        {Line("one"),
         Line({Span("two", Style{}.with_fg(Color::red))}, Style{}.with_bg(Color::blue), Alignment::Right),
         Line({Span("three four")}, {}, Alignment::Center)});
    p.style = Style{}.added(Modifier::Italic);
    p.wrap = Wrap{};
    // Scrolling counts lines after wrapping. "three four" takes two of them in a width of 6, which
    // makes four in all, and skipping one drops "one".
    p.scroll = 1;
    Buffer buf(Rect{0, 0, 6, 3});
    p.render(buf.area(), buf);
    EXPECT_EQ(buf.rows(), (std::vector<std::string>{"   two", "three ", " four "}));
    // Styles add up from paragraph to line to span: the blanks left of the right-aligned text have
    // the line's background and the italic, but not the span's red.
    EXPECT_EQ(testing::runs(buf, 0), "[   |bg=blue italic][two|fg=red bg=blue italic]");
    EXPECT_EQ(p.line_count(6), 4u);
    // A scroll past the last line draws nothing and is no error.
    p.scroll = 10;
    Buffer empty(Rect{0, 0, 6, 3});
    p.render(empty.area(), empty);
    EXPECT_EQ(empty.rows(), (std::vector<std::string>{"      ", "      ", "      "}));
}

}  // namespace
}  // namespace termkit
