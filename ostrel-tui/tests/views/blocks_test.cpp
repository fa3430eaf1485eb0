/*
 * Draws small notes through the block builder and compares the row texts, the map from source
 * lines to rows, the links and the span styles. Most tests go through one helper, which splits the
 * note into lines, sets folds and a link resolver, runs the builder, takes the page and reports
 * any fault in it. One test drives the builder by hand to give it a row prefix, and the last one
 * switches the global language while it draws.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {
namespace blocks_test {

using termkit::Color;
using termkit::Modifier;

// Empty pieces are kept, so there is one line more than there are newlines: "a\n" gives "a" and
// "", and an empty text gives one empty line. The views point into the text, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        // After a final newline `at` equals the size of the text. Both find and substr accept
        // that, so the last, empty line is added and the loop ends.
        lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return lines;
}

Page render(std::string_view note, std::size_t width, bool colours = true,
            std::vector<std::size_t> folded = {}, bool nested = false) {
    Builder b(width, colours);
    b.folded = std::move(folded);
    b.resolves = [](std::string_view n) { return n == "Note"; };
    const auto lines = split(note);
    b.blocks(note, lines, 0, lines, nested);
    // take() is called on an rvalue: the builder gives its page away here and is not used again.
    Page page = std::move(b).take();
    if (const auto fault = page.fault()) ADD_FAILURE() << *fault;
    return page;
}

std::vector<std::string> texts(const Page& page) {
    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(row_text(r));
    return rows;
}

struct Case {
    const char* name;
    const char* note;
    std::size_t width;
    std::vector<std::size_t> folded;
    std::vector<std::string> rows;
    // Pairs of source line and row. A block of several lines, such as a fence or a table, has one
    // entry for its first line, and lines hidden by a fold have none.
    std::vector<LineRow> line_rows;
};

TEST(Blocks, EveryKindToRows) {
    const Case cases[] = {
        {"heading after a paragraph gets one blank row before it, none after",
         "Intro\n# Title\nBody",
         20,
         {},
         {"Intro", "", "Title", "Body"},
         {{0, 0}, {1, 2}, {2, 3}}},
        {"heading after a blank line adds no second blank row",
         "Intro\n\n## Two",
         20,
         {},
         {"Intro", "", "Two"},
         {{0, 0}, {1, 1}, {2, 2}}},
        {"heading first adds no blank row", "# Top\ntext", 20, {}, {"Top", "text"}, {{0, 0}, {1, 1}}},
        {"consecutive blank lines give one blank row",
         "a\n\n\n\nb",
         20,
         {},
         {"a", "", "b"},
         {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}}},
        {"bullets by depth mod 3",
         "- a\n\t- b\n\t\t- c\n\t\t\t- d",
         20,
         {},
         {"• a", "  ◦ b", "    ▪ c", "      • d"},
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"list text wraps under the marker", "- one two three", 9, {}, {"• one two", "  three"}, {{0, 0}}},
        {"numbered item keeps its number", "7. seven", 20, {}, {"7. seven"}, {{0, 0}}},
        {"tasks", "- [ ] open\n- [x] done", 20, {}, {"[ ] open", "[x] done"}, {{0, 0}, {1, 1}}},
        {"quote", "> said", 20, {}, {"│ said"}, {{0, 0}}},
        {"callout open", "> [!note] Title\n> body", 20, {}, {"▌ ▾ Title", "▌ body"}, {{0, 0}}},
        {"callout folded by its sign", "> [!tip]- Title\n> body", 20, {}, {"▌ ▸ Title"}, {{0, 0}}},
        {"folding a folded callout opens it",
         "> [!tip]- Title\n> body",
         20,
         {0},
         {"▌ ▾ Title", "▌ body"},
         {{0, 0}}},
        {"callout without body has no fold glyph", "> [!warning] Careful", 20, {}, {"▌ Careful"}, {{0, 0}}},
        {"code box without language",
         "```\nx\ty\n```",
         10,
         {},
         {"╭─────────", "│ x    y", "╰─────────"},
         {{0, 0}}},
        {"code box with language",
         "```py\nprint()\n```",
         12,
         {},
         {"╭─ py ──────", "│ print()", "╰───────────"},
         {{0, 0}}},
        {"rule over the width", "a\n\n---", 5, {}, {"a", "", "─────"}, {{0, 0}, {1, 1}, {2, 2}}},
        {"display math centred by its width before trimming", "$$\nx\n$$", 11, {}, {"    x"}, {{0, 0}}},
        {"display math wider than the row starts at the left",
         "$$\nabcdef\n$$",
         4,
         {},
         {"abcd", "ef"},
         {{0, 0}}},
        {"mermaid counts boxes and arrows",
         "```mermaid\ngraph TD\nA-->B\n```",
         60,
         {},
         {"▢ diagram: mermaid flowchart (2 boxes, 1 arrow)"},
         {{0, 0}}},
        {"footnote definition numbered by first reference",
         "a[^n]\n\n[^n]: the note",
         20,
         {},
         {"a[1]", "", "1. the note"},
         {{0, 0}, {1, 1}, {2, 2}}},
        {"table takes the widest row's columns",
         "|a|b|\n|-|-|\n|1|2|3|",
         20,
         {},
         {"a │ b │  ", "──┼───┼──", "1 │ 2 │ 3"},
         {{0, 0}}},
        {"fenced base shows its view's table (no vault: no rows)",
         "```base\nviews:\n  - type: table\n    name: Books\n```",
         40,
         {},
         {" Books ", "file name", "─────────", "No results"},
         {{0, 0}}},
        {"folded heading hides up to the next heading of its level",
         "## A\nx\n### sub\ny\n## B\nz",
         20,
         {0},
         {"A …", "", "B", "z"},
         {{0, 0}, {4, 2}, {5, 3}}},
        {"folded heading with nothing below shows no ellipsis",
         "## A\n## B",
         20,
         {0},
         {"A", "", "B"},
         {{0, 0}, {1, 2}}},
        {"folded list item hides deeper items",
         "- a\n  - b\n- c",
         20,
         {0},
         {"• a …", "• c"},
         {{0, 0}, {2, 1}}},
        {"folded list item without deeper items stays",
         "- a\n- c",
         20,
         {0},
         {"• a", "• c"},
         {{0, 0}, {1, 1}}},
        {"block id is not shown", "text ^abc-1", 20, {}, {"text"}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = render(c.note, c.width, true, c.folded);
        EXPECT_EQ(texts(page), c.rows);
        EXPECT_EQ(page.line_rows, c.line_rows);
    }
}

TEST(Blocks, NestedIgnoresFoldsAndAddsNoLineRowsNorTaskLinks) {
    const Page page = render("## A\nx\n- [ ] t", 20, true, {0}, true);
    EXPECT_EQ(texts(page), (std::vector<std::string>{"A", "x", "[ ] t"}));
    EXPECT_TRUE(page.line_rows.empty());
    EXPECT_TRUE(page.links.empty());
}

TEST(Blocks, TaskBoxIsALinkOnItsSourceLine) {
    const Page page = render("intro\n\t- [x] done", 30);
    ASSERT_EQ(texts(page), (std::vector<std::string>{"intro", "  [x] done"}));
    ASSERT_EQ(page.links.size(), 1u);
    // The target carries the source line of the task, counted from 0, which is what tells one box
    // from another.
    EXPECT_EQ(page.links[0].target, Target(target::Task{1}));
    EXPECT_EQ(page.links[0].row, 1u);
    // Row 1, bytes 2 up to 5: the tab became two spaces of indent, and "[x]" takes the next three
    // bytes.
    EXPECT_EQ(page.links[0].spots, (std::vector<Spot>{{1, 2, 5}}));
    const auto& spans = page.rows[1].spans;
    // The box is a span of its own, so it keeps its cyan while the text of a done task is dimmed
    // and struck through.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[1].style.fg, Color::cyan);
    EXPECT_TRUE(spans[2].style.add.has(Modifier::Dim | Modifier::CrossedOut));
}

TEST(Blocks, StylesWithColoursOnAndOff) {
    struct Style {
        const char* note;
        bool colours;
        std::optional<Color> fg;
        std::uint16_t add;
    };
    const Style cases[] = {
        {"# one", true, Color::magenta, Modifier::Bold | Modifier::Underlined},
        {"# one", false, std::nullopt, Modifier::Bold | Modifier::Underlined},
        {"## two", true, Color::magenta, Modifier::Bold},
        {"### three", true, Color::blue, Modifier::Bold},
        {"#### four", true, std::nullopt, Modifier::Bold},
        {"> [!danger] x", true, Color::red, Modifier::Bold},
        {"> [!Example] x", true, Color::magenta, Modifier::Bold},
        {"> [!todo] x", true, Color::blue, Modifier::Bold},
        {"> [!todo] x", false, std::nullopt, Modifier::Bold},
    };
    for (const Style& c : cases) {
        SCOPED_TRACE(std::string(c.note) + (c.colours ? " colours" : " plain"));
        const Page page = render(c.note, 40, c.colours);
        ASSERT_EQ(page.rows.size(), 1u);
        const termkit::Line row = page.rows[0];
        // The last span is the title text; in a callout the bar comes before it. The modifiers are
        // compared for equality, so one too many fails the case as well.
        const auto& last = row.spans.back();
        EXPECT_EQ(last.style.fg, c.fg);
        EXPECT_EQ(last.style.add, Modifier(c.add));
    }
}

// The prefix takes 2 of the 12 columns and leaves 10: the top edge is a corner and nine dashes,
// the rule ten dashes.
TEST(Blocks, PrefixLeadsEveryRowAndCountsAgainstTheWidth) {
    Builder b(12, true);
    b.prefix = {termkit::Span("┃ ")};
    const auto lines = split("```\nx\n```\n---");
    // The lines alone carry what is drawn here; the note text is passed empty.
    b.blocks("", lines, 0, lines, true);
    const Page page = std::move(b).take();
    EXPECT_EQ(texts(page),
              (std::vector<std::string>{"┃ ╭─────────", "┃ │ x", "┃ ╰─────────", "┃ ──────────"}));
    EXPECT_FALSE(page.fault());
}

TEST(Blocks, GermanTexts) {
    // The language is global state. It is put back right after drawing and before the comparison,
    // so later tests see the first language again. A and B stand in both lines of the diagram but
    // count once each, which gives two boxes and two arrows.
    ostrel_core::i18n::set_lang(1);
    const Page page = render("```mermaid\ngraph TD\nA-->B\nB-->A\n```", 80);
    ostrel_core::i18n::set_lang(0);
    EXPECT_EQ(texts(page),
              (std::vector<std::string>{"▢ Diagramm: Mermaid-Flussdiagramm (2 Kästen, 2 Pfeile)"}));
}

}  // namespace blocks_test
}  // namespace ostrel_tui::read
