/*
 * Turns single lines of Markdown into styled pieces through a Builder and compares them with
 * pieces written out by hand: the text shown, the style merged with a base style, and the index of
 * the link recorded on the page. All tests but the last start from one helper whose builder
 * resolves a single note name. The lines of the whole note go in beside the text, since footnote
 * numbers come from them. The last test also passes its pieces through emit and take, to see on
 * which rows a wrapped link lands.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {
namespace inline_test {

using termkit::Color;
using termkit::Modifier;
using termkit::Style;

// The background comes last, so setting it needs a modifier value before it, as in
// with(Color::black, 0, Color::yellow). An empty foreground leaves the colour unset.
Style with(std::optional<Color> fg, std::uint16_t add, std::optional<Color> bg = std::nullopt) {
    Style s;
    s.fg = fg;
    s.bg = bg;
    s.add = Modifier(add);
    return s;
}

// Only the exact text "Note" resolves, which is why [[Gone]] is expected dim and [[Note]] is not.
// A heading of the same page, [[#Top]], is expected undimmed as well.
Builder builder(bool colours) {
    Builder b(80, colours);
    b.resolves = [](std::string_view note) { return note == "Note"; };
    return b;
}

struct Case {
    const char* text;
    bool colours;
    Style base;
    std::vector<Piece> pieces;
};

// Spans add to the base style: italic inside bold magenta keeps both. Code, tags and highlights
// set a colour, so `x` in bold turns yellow and stays bold. Without colours, code and tags keep
// the base alone, while a highlight falls back to reversed. Hidden text leaves an empty piece
// between its neighbours.
TEST(Inline, SpanStylesOnTheBaseStyle) {
    const Style bold = with(std::nullopt, Modifier::Bold);
    const Style head = with(Color::magenta, Modifier::Bold);
    const Case cases[] = {
        {"a **b** *c*",
         true,
         {},
         {piece("a ", {}), piece("b", bold), piece(" ", {}), piece("c", with({}, Modifier::Italic))}},
        {"*c*", true, head, {piece("c", with(Color::magenta, Modifier::Bold | Modifier::Italic))}},
        {"`x`", true, bold, {piece("x", with(Color::yellow, Modifier::Bold))}},
        {"`x`", false, bold, {piece("x", bold)}},
        {"~~x~~",
         true,
         head,
         {piece("x", with(Color::magenta, Modifier::Bold | Modifier::Dim | Modifier::CrossedOut))}},
        {"==x==", true, {}, {piece("x", with(Color::black, 0, Color::yellow))}},
        {"==x==", false, {}, {piece("x", with(std::nullopt, Modifier::Reversed))}},
        {"#tag", true, bold, {piece("#tag", with(Color::magenta, Modifier::Bold))}},
        {"#tag", false, head, {piece("#tag", head)}},
        {"[[Note]]", true, {}, {piece("Note", with(Color::cyan, Modifier::Underlined), 0)}},
        {"[[Gone|shown]]",
         true,
         {},
         {piece("shown", with(Color::cyan, Modifier::Underlined | Modifier::Dim), 0)}},
        {"[[Note]]",
         false,
         head,
         {piece("Note", with(Color::magenta, Modifier::Bold | Modifier::Underlined), 0)}},
        {"[[Gone]]", false, {}, {piece("Gone", with(std::nullopt, Modifier::Underlined | Modifier::Dim), 0)}},
        {"[[#Top]]", true, {}, {piece("Top", with(Color::cyan, Modifier::Underlined), 0)}},
        {"[t](https://x.example)", true, {}, {piece("t", with(Color::blue, Modifier::Underlined), 0)}},
        {"[t](https://x.example)", false, {}, {piece("t", with(std::nullopt, Modifier::Underlined), 0)}},
        {"line ^id-1", true, {}, {piece("line", {})}},
        {"a %%hidden%% b", true, {}, {piece("a ", {}), piece("", {}), piece(" b", {})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.colours ? " colours" : " plain"));
        // A fresh builder for each case starts with no links, so the link of a case has index 0.
        Builder b = builder(c.colours);
        const std::string_view lines[] = {c.text};
        EXPECT_EQ(b.inline_text(c.text, c.base, lines), c.pieces);
    }
}

TEST(Inline, MathIsItalicUnicodeText) {
    Builder b = builder(true);
    const std::string_view lines[] = {"$\\alpha \\le \\beta$"};
    const auto pieces = b.inline_text(lines[0], {}, lines);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].text, "α ≤ β");
    EXPECT_EQ(pieces[0].style, with(std::nullopt, Modifier::Italic));
}

// The target depends on current_note as well as on the text. [[#Part]] stays a Follow without a
// current note and becomes a Heading on "dir/Other.md" with one, while a link that names a note is
// a Follow either way. A web target keeps its blank: "b c".
TEST(Inline, LinkTargets) {
    struct Want {
        const char* text;
        std::optional<std::string> current;
        Target target;
    };
    const Want cases[] = {
        {"[[Note#Part]]", std::nullopt, target::Follow{"Note#Part"}},
        {"[[#Part]]", std::nullopt, target::Follow{"#Part"}},  // on the note's own page
        {"[[#Part]]", "dir/Other.md", target::Heading{"dir/Other.md", "Part"}},
        {"[[ #Part]]", "dir/Other.md", target::Heading{"dir/Other.md", "Part"}},
        {"[[Note#Part]]", "dir/Other.md", target::Follow{"Note#Part"}},
        {"[[Note]]", "dir/Other.md", target::Follow{"Note"}},
        {"[a](b c)", std::nullopt, target::Web{"b c"}},
    };
    for (const Want& c : cases) {
        SCOPED_TRACE(c.text);
        Builder b = builder(true);
        // Has to be set before inline_text, because the target is read from the page right after
        // that call.
        b.current_note = c.current;
        const std::string_view lines[] = {c.text};
        const auto pieces = b.inline_text(c.text, {}, lines);
        ASSERT_EQ(b.page().links.size(), 1u);
        EXPECT_EQ(b.page().links[0].target, c.target);
        // Stops the test here, as back() on an empty vector is undefined.
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.back().link, std::optional<std::size_t>(0));
    }
}

TEST(Inline, FootnoteReferences) {
    // The note: a named footnote first, then an inline one (the second footnote), then one without a
    // definition or reference elsewhere.
    const std::string_view lines[] = {"one[^a] two^[inline text] three[^missing]", "", "[^a]: first"};
    Builder b = builder(true);
    const auto pieces = b.inline_text(lines[0], {}, lines);
    std::vector<std::string> shown;
    for (const Piece& p : pieces) shown.push_back(p.text);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"one", "[1]", " two", "[2]", " (inline text)", " three", "[3]"}));
    // Index 1 is the marker "[1]" and index 4 the text " (inline text)". An inline footnote gives
    // two pieces, a cyan marker and its dim text.
    EXPECT_EQ(pieces[1].style, with(Color::cyan, 0));
    EXPECT_EQ(pieces[4].style, with(std::nullopt, Modifier::Dim));

    // Without lines there is no number to give, so the label itself is shown, cut to three
    // characters: "abcdef" becomes "[abc]".
    const auto none = b.inline_text("[^abcdef]", {}, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].text, "[abc]");
}

TEST(Inline, LinksLandOnTheRowsTheirTextIsWrappedTo) {
    Builder b(10, true);
    const std::string_view lines[] = {"see the [[Note|long link text]]"};
    const auto lead = std::vector<termkit::Span>{};
    b.emit(b.inline_text(lines[0], {}, lines), lead, lead);
    const Page page = std::move(b).take();
    ASSERT_EQ(page.links.size(), 1u);
    // At 10 columns "see the" fills row 0, since "long" would end at column 12. Row 1 takes "long
    // link", 9 characters, and row 2 "text", 4, so one link has two spots and its own row is the
    // first of them.
    EXPECT_EQ(page.links[0].row, 1u);
    EXPECT_EQ(page.links[0].spots, (std::vector<Spot>{{1, 0, 9}, {2, 0, 4}}));
    EXPECT_FALSE(page.fault());
}

}  // namespace inline_test
}  // namespace ostrel_tui::read
