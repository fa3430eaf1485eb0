/*
 * Checks how lines of code and whole data files become page rows: cut at a width behind a gutter,
 * coloured by marks or token kinds, and framed by a head and a foot with a note on the lines left
 * out. The tests fill a Builder through code_line or file_lines, take the page out of it once, and
 * compare plain row texts or styled spans. The page's own fault check runs on the way out, so a
 * page that finds itself inconsistent fails a test even where its rows match.
 */
#include "ostrel_tui/read/listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {
namespace listing_test {

using termkit::Color;
using termkit::Modifier;

// Drops the styles, so a comparison made with it says nothing about colours.
std::vector<std::string> row_texts(const Page& page) {
    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(row_text(r));
    return rows;
}

std::string times(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

termkit::Style fg(Color c, Modifier add = {}) {
    termkit::Style s;
    s.fg = c;
    s.add = add;
    return s;
}

termkit::Style bold() {
    termkit::Style s;
    s.add = Modifier::Bold;
    return s;
}

termkit::Style dim() {
    termkit::Style s;
    s.add = Modifier::Dim;
    return s;
}

// Takes the page out of the builder, which must not be used afterwards. A fault is recorded as a
// failure but the page is still returned, so the caller's own comparison is reported too.
Page checked(Builder&& b) {
    Page page = std::move(b).take();
    if (const auto fault = page.fault()) ADD_FAILURE() << *fault;
    return page;
}

TEST(CodeLine, ChunksAtTheWidth) {
    // The width counts the text alone, without the gutter: 70 characters at 30 columns give rows
    // of 30, 30 and 10, each behind "│ ".
    struct Case {
        const char* name;
        std::string line;
        std::size_t width;
        std::vector<std::string> rows;
    };
    // A wide character takes two columns: after 29 letters it would end at 31 and moves to the
    // next row. At width 1 it can never fit, so it is placed on a row of its own anyway; waiting
    // for room would never end. Of an escape sequence only the control byte turns into a space,
    // and the characters after it stay.
    const Case cases[] = {
        {"an empty line is the gutter alone", "", 30, {"│ "}},
        {"70 characters at 30 columns",
         times("x", 70),
         30,
         {"│ " + times("x", 30), "│ " + times("x", 30), "│ " + times("x", 10)}},
        {"a wide character that would end at column 31 moves on",
         times("a", 29) + "世b",
         30,
         {"│ " + times("a", 29), "│ 世b"}},
        {"a first character wider than the width comes after an empty row", "世x", 1, {"│ ", "│ 世", "│ x"}},
        {"tabs are four spaces", "\ta", 30, {"│     a"}},
        {"control characters are spaces", "a\x1b[1mb", 30, {"│ a [1mb"}},
        {"an ill-formed byte is a replacement character", "a\xff", 30, {"│ a\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is 80 columns wide, but the rows are cut at the width given to code_line.
        Builder b(80, true);
        b.code_line(c.line, c.width);
        EXPECT_EQ(row_texts(checked(std::move(b))), c.rows);
    }
}

TEST(CodeLine, MarksStyleCharactersAndTheRestIsCodeStyle) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<CodeMark> marks;
        bool colours;
        std::vector<termkit::Span> runs;  // of the only row, after the gutter
    };
    const termkit::Style red = fg(Color::red);
    const termkit::Style blue = fg(Color::blue);
    // A mark runs from its first character up to, not including, its second number, counted in the
    // source line before tabs are widened. So {0, 1} holds the tab and colours four spaces, and
    // {1, 2} in "äöx" holds "ö", although that is bytes 2 and 3. In "abc" both marks hold "b", and
    // the one listed first decides, not the one that starts first.
    const Case cases[] = {
        {"no marks: the code style", "ab", {}, true, {{"ab", fg(Color::yellow)}}},
        {"no marks, no colours: plain", "ab", {}, false, {{"ab", {}}}},
        {"a mark over a tab styles its four spaces",
         "\tx",
         {{0, 1, red}},
         true,
         {{"    ", red}, {"x", fg(Color::yellow)}}},
        {"the first mark holding a character wins",
         "abc",
         {{1, 3, red}, {0, 2, blue}},
         true,
         {{"a", blue}, {"bc", red}}},
        {"marks count characters, not bytes",
         "äöx",
         {{1, 2, red}},
         true,
         {{"ä", fg(Color::yellow)}, {"ö", red}, {"x", fg(Color::yellow)}}},
        {"a mark past the end is harmless",
         "ab",
         {{1, 99, red}},
         true,
         {{"a", fg(Color::yellow)}, {"b", red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(80, c.colours);
        b.code_line(c.line, 40, c.marks);
        const Page page = checked(std::move(b));
        ASSERT_EQ(page.rows.size(), 1u);
        const termkit::Line row = page.rows[0];
        // Skips the gutter, which has a span of its own and is compared separately below.
        std::vector<termkit::Span> runs(row.spans.begin() + 1, row.spans.end());
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(page.rows[0].spans[0], termkit::Span("│ ", dim()));
    }
}

// A line cut into rows is one text: a find crosses the cut, and its stretches sit behind prefix and gutter.
TEST(CodeLine, FoundAcrossItsRows) {
    Builder b(80, true);
    // Set before code_line, so that both rows made by it carry the prefix.
    b.prefix = {termkit::Span("┃ ")};
    b.code_line("abcdefgh", 5);
    const Page page = checked(std::move(b));
    ASSERT_EQ(page.texts.size(), 1u);
    EXPECT_EQ(page.texts[0].text, "abcdefgh");
    const std::vector<Seg> segs{{0, 5, 0, 8}, {5, 3, 1, 8}};  // "┃ " is 4 bytes, "│ " 4 more
    EXPECT_EQ(page.texts[0].segs, segs);
    const std::vector<Hit> hits = page.find("def");
    ASSERT_EQ(hits.size(), 1u);
    // "def" is characters 3 to 5 of the text. Row 0 holds "abcde" from byte 8, so its part is
    // bytes 11 to 13; row 1 holds "fgh", again from byte 8, so "f" is bytes 8 to 9.
    const std::vector<Spot> stretches{{0, 11, 13}, {1, 8, 9}};
    EXPECT_EQ(hits[0].stretches, stretches);
}

TEST(FileLines, FramedListing) {
    struct Case {
        const char* name;
        std::uint8_t lang;
        std::string text;
        std::size_t width;
        std::size_t limit;
        std::vector<std::string> rows;
    };
    // The head is filled up to the page width: "╭─ json " takes 8 columns, so 14 leave room for 6
    // more of the rule, and "╭─ yaml " at 8 leaves none. The note on missing lines stands below
    // the foot and wraps at the page width like other text: five lines with a limit of 3 give "2
    // more lines" on its first row.
    const Case cases[] = {
        {"a head with the language, a foot, a final line break starting no line",
         1,
         "{}\n",
         14,
         10,
         {"╭─ json ──────", "│ {}", "╰─────────────"}},
        {"a head as wide as the page gets no rule", 3, "a", 8, 10, {"╭─ yaml ", "│ a", "╰───────"}},
        {"lines over the limit are counted",
         0,
         "1\n2\n3\n4\n5",
         12,
         3,
         {"╭─ text ────", "│ 1", "│ 2", "│ 3", "╰───────────", "2 more lines", "are not", "shown here."}},
        {"an empty text is one empty line", 5, "", 10, 10, {"╭─ csv ───", "│ ", "╰─────────"}},
        {"a control character in a line is a space",
         0,
         "a\x07z",
         10,
         10,
         {"╭─ text ──", "│ a z", "╰─────────"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(c.width, true);
        b.file_lines(c.lang, c.text, c.limit);
        EXPECT_EQ(row_texts(checked(std::move(b))), c.rows);
    }
}

TEST(FileLines, ALongLineIsCutAndItsTokensWithIt) {
    // One JSON line of 3000 one-byte characters whose key runs past the cut.
    const std::string line = "{\"" + times("k", 2994) + "\":1}";
    // Two characters before the key's letters, 2994 letters and four after them make 3000. The key
    // with its quotes covers bytes 1 to 2996, well past the cut at 2000.
    ASSERT_EQ(line.size(), 3000u);
    // Wide enough that the cut line, 2 + 2000 + 2 columns with gutter and ellipsis, stays on one
    // row between head and foot.
    Builder b(3000, true);
    b.file_lines(1, line, 5000);
    const Page page = checked(std::move(b));
    ASSERT_EQ(page.rows.size(), 3u);
    const termkit::Line& row = page.rows[1];
    EXPECT_EQ(row_text(row), "│ " + line.substr(0, 2000) + " …");
    ASSERT_EQ(row.spans.size(), 4u);
    EXPECT_EQ(row.spans[1], termkit::Span("{", code_style(true)));
    // The brace is the first of the 2000 characters kept, which leaves 1999 for the key: its
    // opening quote and 1998 letters. The cut token keeps its key style, and the ellipsis gets the
    // plain code style.
    EXPECT_EQ(row.spans[2], termkit::Span(line.substr(1, 1999), kind_style(4, true)));
    EXPECT_EQ(row.spans[3], termkit::Span(" …", code_style(true)));
}

TEST(FileLines, FiveThousandLinesAndThree) {
    std::string text;
    for (int i = 0; i < 5003; ++i) text += std::to_string(i) + "\n";
    Builder b(40, false);
    b.file_lines(0, text, 5000);
    const std::vector<std::string> rows = row_texts(checked(std::move(b)));
    ASSERT_EQ(rows.size(), 5003u);  // head, 5000 lines, foot, note
    // Row 0 is the head, so line number i stands in row i + 1, and the last line shown, "4999", is
    // in row 5000.
    EXPECT_EQ(rows[5000], "│ 4999");
    EXPECT_TRUE(rows[5001].starts_with("╰"));
    EXPECT_EQ(rows[5002], "3 more lines are not shown here.");
}

TEST(FileLines, TokenStyles) {
    struct Case {
        std::uint8_t kind;
        termkit::Style on;
        termkit::Style off;
    };
    // Without colours, kind 3 stays dim and kind 4 stays bold, while the others become plain.
    const Case cases[] = {
        {0, fg(Color::magenta), {}},
        {1, fg(Color::green), {}},
        {2, fg(Color::yellow), {}},
        {3, dim(), dim()},
        {4, fg(Color::cyan, Modifier::Bold), bold()},
        {5, fg(Color::yellow), {}},
    };
    for (const Case& c : cases) {
        // Converted to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(kind_style(c.kind, true), c.on);
        EXPECT_EQ(kind_style(c.kind, false), c.off);
    }
    // A JSON line drawn with them: the key and the literal each in their style.
    Builder b(40, true);
    b.file_lines(1, "{\"a\": 1, \"b\": true}", 10);
    const Page page = checked(std::move(b));
    std::vector<termkit::Style> styles;
    // Row 0 is the head, so the JSON line is row 1. Spans are picked by their exact text, so the
    // second key and the number are passed over.
    for (const auto& s : page.rows[1].spans) {
        if (s.text == "\"a\"" || s.text == "true") styles.push_back(s.style);
    }
    const std::vector<termkit::Style> expected{kind_style(4, true), kind_style(0, true)};
    EXPECT_EQ(styles, expected);
}

}  // namespace listing_test
}  // namespace ostrel_tui::read
