// The diff page from two texts: its head rows, and the rows of its diff part in one column and side by
// side as `diff_lines` draws them, by text and by style.
#include "ostrel_tui/git/diff_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_tui/git/diff_index.hpp"
#include "ostrel_tui/git/diff_lines.hpp"
#include "support/screen.hpp"
#include "support/text_diff.hpp"

namespace diff_page_test {

using ostrel_core::git::Diff;
using ostrel_core::git::FileDiff;
using ostrel_tui::git::DiffSource;
using ostrel_tui::testing::text_diff;

// The rows of a diff's page below its head rows as plain texts, as `diff_lines` draws them.
std::vector<std::string> page_texts(const Diff& diff, std::size_t width, bool side, bool colours = true) {
    // The source keeps a pointer to `diff`, not a copy, so the diff must live while the page is
    // built. A temporary passed by a caller, as in `page_texts(diff_of(a, b), 40, false)`, lives
    // until the whole call is done.
    DiffSource src;
    src.title = "Changes of a.md";
    src.repo = true;
    src.diff = &diff;
    src.path = ostrel_core::paths::Path("a.md");
    src.side_by_side = side;
    src.width = width;
    src.colours = colours;
    const ostrel_tui::read::Page page = ostrel_tui::git::diff_page(src);
    EXPECT_EQ(page.fault(), std::nullopt);
    std::vector<std::string> out;
    // With no index there is nothing to draw. The empty result makes the caller's comparison fail,
    // or its `at` throw, instead of dereferencing an empty `page.diff` below.
    if (!page.diff) return out;
    // The page has one row for each head row and one for each index entry, so page row `head + i`
    // stands for entry `i`. The range passed to `diff_lines` below relies on this.
    EXPECT_EQ(page.rows.size(), page.diff->head + page.diff->at.size());
    // The last two arguments are a half-open range of page rows, counted from the top of the page
    // with the head rows included. Starting at `head` leaves the title and hints out of the
    // result.
    const std::vector<termkit::Line> rows = ostrel_tui::git::diff_lines(
        *page.diff, *diff.file, colours, page.rows, page.diff->head, page.rows.size());
    for (const termkit::Line& row : rows) out.push_back(ostrel_tui::read::row_text(row));
    return out;
}

// Sets just the path and the compared texts. The problem and the reading flag keep their defaults,
// so the page comes out as a finished diff.
Diff diff_of(std::string_view a, std::string_view b) {
    Diff d;
    d.path = ostrel_core::paths::Path("a.md");
    d.file = text_diff(a, b);
    return d;
}

// The head rows when no commit is named, ending in a blank one. They are written unwrapped: the
// longest takes 48 columns, so a test that compares with them needs a page at least that wide.
const std::vector<std::string> kHead = {"Changes of a.md", "The last commit against the file as it is saved.",
                                        "v: side by side / one column · o: open the file", ""};

std::vector<std::string> with_head(std::vector<std::string> rows) {
    rows.insert(rows.begin(), kHead.begin(), kHead.end());
    return rows;
}

TEST(DiffPage, OneColumnRowsFromTwoTexts) {
    struct Case {
        const char* name;
        std::string a, b;
        std::size_t width;
        std::vector<std::string> rows;  // below the head rows
    };
    // One column rows begin with two number fields of 5 columns, then the sign and a space, so
    // text starts after 12 columns. These 10 blanks stand for the numbers, and the cases add the
    // other two.
    const std::string nl = "          No newline at end of file";
    // The text gets the width less those 12 columns: at 20 it has 8, so `abcdefghijkl` breaks into
    // `abcdefgh` and `ijkl`. Where a run of lines is replaced, each removed line is followed by
    // the added line paired with it, so `x y` against `p q` gives -x, +p, -y, +q.
    const Case cases[] = {
        {"one line changed",
         "one\ntwo\nthree\n",
         "one\n2\nthree\n",
         40,
         {"@@ -1,3 +1,3 @@", "   1    1   one", "   2      - two", "        2 + 2", "   3    3   three"}},
        {"a new file", "", "x\n", 40, {"@@ -1,0 +1,1 @@", "        1 + x"}},
        {"no final newline on either side",
         "a\nb",
         "a\nc",
         40,
         {"@@ -1,2 +1,2 @@", "   1    1   a", "   2      - b", "  " + nl, "        2 + c", "  " + nl}},
        {"a line feed added at the end",
         "a",
         "a\n",
         40,
         {"@@ -1,1 +1,1 @@", "   1      - a", "  " + nl, "        1 + a"}},
        {"all changed",
         "x\ny\n",
         "p\nq\n",
         40,
         {"@@ -1,2 +1,2 @@", "   1      - x", "        1 + p", "   2      - y", "        2 + q"}},
        {"carriage returns are shown as spaces",
         "a\r\nb\r\n",
         "a\r\nc\r\n",
         40,
         {"@@ -1,2 +1,2 @@", "   1    1   a ", "   2      - b ", "        2 + c "}},
        {"a long line wraps, numbers and sign on its first row only",
         "abcdefghijkl\n",
         "x\n",
         20,
         {"@@ -1,1 +1,1 @@", "   1      - abcdefgh", "            ijkl", "        1 + x"}},
        {"bytes that are not UTF-8 and escapes are shown harmless",
         "a\n",
         "\xff\x1b[2Jb\n",
         40,
         {"@@ -1,1 +1,1 @@", "   1      - a", "        1 + \xEF\xBF\xBD [2Jb"}},
        {"a tab takes four columns",
         "\tx\n",
         "\ty\n",
         40,
         {"@@ -1,1 +1,1 @@", "   1      -     x", "        1 +     y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so a surplus or missing row fails as well as a wrong one.
        EXPECT_EQ(page_texts(diff_of(c.a, c.b), c.width, false), c.rows);
    }
}

TEST(DiffPage, SideBySideOnlyAboveNinetyNineColumns) {
    const Diff d = diff_of("a\nb\nc", "a\nB\nc");
    // At 99 columns the diff stays in one column even with side by side chosen.
    EXPECT_EQ(page_texts(d, 99, true).at(1), "   1    1   a");
    // At 100: n 5, m (100 − 3) / 2 − 5 = 43.
    const std::vector<std::string> rows = page_texts(d, 100, true);
    // Pads by bytes, so the text must be ASCII and at most 43 long; a longer one would wrap the
    // unsigned subtraction around. A full row is 5 + 43 + 3 + 5 + 43 = 99 columns, and the odd one
    // left at width 100 is not drawn.
    auto half = [](std::string num, std::string text) {
        return num + text + std::string(43 - text.size(), ' ');
    };
    const std::vector<std::string> want = {
        "@@ -1,3 +1,3 @@",
        half("   1 ", "a") + " │ " + half("   1 ", "a"),
        half("   2 ", "b") + " │ " + half("   2 ", "B"),
        half("   3 ", "c") + " │ " + half("   3 ", "c"),
        "     " + half("", "No newline at end of file") + " │ " + "     " +
            half("", "No newline at end of file"),
    };
    EXPECT_EQ(rows, want);
}

// Removed and added lines are paired in order, and the side that runs out first is filled with
// blanks of its full width, numbers included, so the divider stays in its column.
TEST(DiffPage, SideBySideHalvesWithoutALineAndWrappedLines) {
    // Three removed lines against one added: the added side is blank beside the second and third.
    const Diff d = diff_of("k\nr1\nr2\nr3\nk2\n", "k\na1\nk2\n");
    const std::vector<std::string> rows = page_texts(d, 101, true);
    const std::string blank(5 + 44, ' ');
    // m = (101 − 3) / 2 − 5 = 44.
    auto half = [](std::string num, std::string text) {
        return num + text + std::string(44 - text.size(), ' ');
    };
    // Row 0 is the hunk header, so the lines of the diff start at row 1.
    EXPECT_EQ(rows.at(1), half("   1 ", "k") + " │ " + half("   1 ", "k"));
    EXPECT_EQ(rows.at(2), half("   2 ", "r1") + " │ " + half("   2 ", "a1"));
    EXPECT_EQ(rows.at(3), half("   3 ", "r2") + " │ " + blank);
    EXPECT_EQ(rows.at(4), half("   4 ", "r3") + " │ " + blank);
    // A left line wider than m takes two screen rows; the right side's second row is blank.
    const Diff wide = diff_of(std::string(50, 'x') + "\n", "y\n");
    const std::vector<std::string> w = page_texts(wide, 101, true);
    // 50 characters against m = 44 leave 6 for a second row. That row has a blank number field,
    // which tells a wrapped piece from a new line.
    EXPECT_EQ(w.at(1), half("   1 ", std::string(44, 'x')) + " │ " + half("   1 ", "y"));
    EXPECT_EQ(w.at(2), half("     ", std::string(6, 'x')) + " │ " + blank);
}

// Each expected string lists the row's spans as text and style. In one column the sign is part of
// the text span and is still there without colours. Side by side rows have no sign, and the
// padding belongs to the coloured span: one character and 52 blanks make m = 53.
TEST(DiffPage, Styles) {
    using ostrel_tui::testing::spans;
    const Diff d = diff_of("a\nb\n", "a\nc\n");
    DiffSource src;
    src.title = "T";
    src.repo = true;
    src.diff = &d;
    src.width = 40;
    struct Case {
        bool colours;
        bool side;
        std::size_t row;
        std::string spans;
    };
    // Side by side at 120 columns: m = (120 − 3) / 2 − 5 = 53.
    const std::string pad(52, ' ');
    // Rows below the head rows.
    const Case cases[] = {
        {true, false, 0, "[@@ -1,2 +1,2 @@|dim]"},
        {true, false, 1, "[   1    1 |dim][  a|]"},
        {true, false, 2, "[   2      |dim][- b| fg=c1]"},
        {true, false, 3, "[        2 |dim][+ c| fg=c2]"},
        {false, false, 3, "[        2 |dim][+ c|]"},
        {true, true, 1, "[   1 |dim][a" + pad + "|][ │ |dim][   1 |dim][a" + pad + "|]"},
        {true, true, 2, "[   2 |dim][b" + pad + "| fg=c1][ │ |dim][   2 |dim][c" + pad + "| fg=c2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spans);
        src.colours = c.colours;
        src.side_by_side = c.side;
        // Side by side needs at least 100 columns, so those cases get 120; at 40 the choice would
        // be ignored.
        src.width = c.side ? 120 : 40;
        const ostrel_tui::read::Page page = ostrel_tui::git::diff_page(src);
        ASSERT_TRUE(page.diff);
        const std::size_t r = page.diff->head + c.row;
        // Draws a single row out of the middle, which must come out styled the same without the
        // rows above it being drawn.
        const auto rows = ostrel_tui::git::diff_lines(*page.diff, *d.file, c.colours, page.rows, r, r + 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(spans(rows[0]), c.spans);
    }
    // `src` still holds the settings of the last case. Page row 0 is the title, which is ready in
    // the page's own rows without `diff_lines`.
    EXPECT_EQ(spans(ostrel_tui::git::diff_page(src).rows[0]), "[T|bold]");
}

// When there are no lines to compare, the page carries no index and its own rows are the complete
// text: the head rows and then one sentence giving the reason.
TEST(DiffPage, WhatIsSaidInsteadOfLines) {
    struct Case {
        const char* name;
        bool repo;
        std::optional<Diff> diff;
        std::vector<std::string> rows;
    };
    // Starts from a file diff with no lines and lets the case change just the flags it is about,
    // so the sentence can come from nothing else.
    auto file = [](auto set) {
        Diff d;
        d.file = FileDiff{};
        set(*d.file);
        return d;
    };
    Diff failed;
    failed.problem =
        ostrel_core::git::Problem{ostrel_core::git::Problem::Message{"The diff could not be read."}};
    Diff reading;
    reading.reading = true;
    const Case cases[] = {
        {"nothing read yet", true, std::nullopt, with_head({"Reading the changes…"})},
        {"being read", true, reading, with_head({"Reading the changes…"})},
        {"a problem", true, failed, with_head({"The diff could not be read."})},
        {"not text", true, file([](FileDiff& f) { f.binary = true; }),
         with_head({"This file is not text: its changes are not shown line by line."})},
        {"too large", true, file([](FileDiff& f) { f.large = true; }),
         with_head({"This file is too large to compare line by line."})},
        {"new and empty", true, file([](FileDiff& f) { f.status = FileDiff::Added; }),
         with_head({"A new file, and empty."})},
        {"deleted and empty", true, file([](FileDiff& f) { f.status = FileDiff::Deleted; }),
         with_head({"The file is deleted; it was empty."})},
        {"only the mode", true, file([](FileDiff& f) {
             f.mode = true;
             f.status = FileDiff::Modified;
         }),
         with_head({"Only the mode of the file changed, not its text."})},
        {"empty texts", true, diff_of("", ""), with_head({"No changes."})},
        {"no repository: the state instead",
         false,
         std::nullopt,
         {"Changes of a.md", "This vault is not a git repository."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiffSource src;
        src.title = "Changes of a.md";
        src.repo = c.repo;
        // Without a repository the summary takes the place of the comparison and key hints, so the
        // expected rows are the title and this sentence alone, not `with_head`.
        if (!c.repo) src.summary = {{ostrel_core::git::Tone::Info, "This vault is not a git repository."}};
        // A null pointer means that nothing has been read yet, and it gives the same sentence as a
        // diff whose `reading` is set. Otherwise the pointer refers into `cases`, which outlives
        // the page.
        src.diff = c.diff ? &*c.diff : nullptr;
        src.width = 80;
        const ostrel_tui::read::Page page = ostrel_tui::git::diff_page(src);
        EXPECT_FALSE(page.diff);
        std::vector<std::string> got;
        for (const auto& row : page.rows) got.push_back(ostrel_tui::read::row_text(row));
        EXPECT_EQ(got, c.rows);
    }
}

// At 20 columns the head grows from 4 rows to 7, so code that looks for the first diff row has to
// use `page.diff->head` and not a fixed count. Wrapping goes by columns, not bytes: `one column ·
// o: open` is exactly 20 columns but 21 bytes.
TEST(DiffPage, ACommitSaysWhatItComparesAndHeadRowsWrap) {
    const Diff d = diff_of("a\n", "b\n");
    DiffSource src;
    src.title = "Changes of a.md";
    src.repo = true;
    src.diff = &d;
    src.commit = "0123abc";
    src.width = 20;
    const ostrel_tui::read::Page page = ostrel_tui::git::diff_page(src);
    ASSERT_TRUE(page.diff);
    std::vector<std::string> head;
    for (std::size_t r = 0; r < page.diff->head; ++r)
        head.push_back(ostrel_tui::read::row_text(page.rows[r]));
    EXPECT_EQ(head, (std::vector<std::string>{"Changes of a.md", "This commit against", "the one before it.",
                                              "v: side by side /", "one column · o: open", "the file", ""}));
    EXPECT_EQ(page.diff->commit, std::optional<std::string>("0123abc"));
}

TEST(DiffIndex, NumberWidthsAndSegments) {
    struct Width {
        std::uint32_t largest;
        std::size_t n;
    };
    // The width is the number of digits, at least 4, plus one blank: 9999 gives 5, 10000 gives 6,
    // and the largest 32-bit value, with 10 digits, gives 11.
    for (const Width& w : {Width{0, 5}, Width{7, 5}, Width{9999, 5}, Width{10000, 6}, Width{12345, 6},
                           Width{99999, 6}, Width{100000, 7}, Width{4294967295u, 11}}) {
        SCOPED_TRACE(w.largest);
        EXPECT_EQ(ostrel_tui::git::number_width(w.largest), w.n);
    }
    struct Case {
        std::string text;
        std::size_t m;
        std::vector<std::string> parts;
    };
    // Stretches break by screen columns and never inside a character. A tab counts 4, a control
    // character 1 and a wide character 2, so at m = 3 two wide ones (4 columns) cannot share a
    // stretch. Empty text still gives one empty stretch, which keeps a row for an empty line.
    const Case cases[] = {
        {"", 4, {""}},
        {"abcd", 4, {"abcd"}},
        {"abcde", 4, {"abcd", "e"}},
        {"\tab", 4, {"\t", "ab"}},
        {"a\x01"
         "b",
         2,
         {"a\x01", "b"}},
        {"日本語", 3, {"日", "本", "語"}},
        {"日本", 1, {"日", "本"}},  // a character wider than m gets a stretch of its own
        {"ab日", 3, {"ab", "日"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ostrel_tui::git::Seg> segs;
        ostrel_tui::git::segments(c.text, c.m, segs);
        std::vector<std::string> parts;
        // `start` and `end` are byte offsets into the text, with `end` exclusive, though m counts
        // columns.
        for (const auto& s : segs) parts.push_back(c.text.substr(s.start, s.end - s.start));
        EXPECT_EQ(parts, c.parts);
    }
    // The tab becomes four blanks, 0x7f and the two-byte control U+0085 one blank each, and the
    // stray byte 0xff the replacement character. The literal is split before `c` because a hex
    // escape would take that letter as another digit.
    EXPECT_EQ(ostrel_tui::git::shown("a\tb\x7f\xc2\x85"
                                     "c\xff"),
              "a    b  c\xEF\xBF\xBD");
}

TEST(DiffIndex, ARowPastTheDiffOrADiffThatShrankDrawsEmpty) {
    const Diff d = diff_of("a\nb\n", "a\nc\n");
    // The index has 4 rows: the hunk header, the common line, the removed and the added one. With
    // a head of 0, page rows and index rows share their numbers, so 4 to 7 lies wholly past the
    // end.
    const ostrel_tui::git::DiffIndex x = ostrel_tui::git::index_diff(*d.file, 40, false, 0);
    const std::vector<termkit::Line> past = ostrel_tui::git::diff_lines(x, *d.file, true, {}, 4, 7);
    ASSERT_EQ(past.size(), 3u);
    EXPECT_EQ(ostrel_tui::read::row_text(past[2]), "");
    // The index of a larger diff over a smaller one: rows whose lines are gone are empty, none fails.
    const Diff big = diff_of("a\nb\nc\nd\ne\nf\ng\nh\n", "A\nB\nC\nD\nE\nF\nG\nH\n");
    // Covers both layouts, since 40 columns stays in one column even with side by side chosen.
    // Just the row count is compared: each row asked for must come back, even when its line
    // numbers lie beyond the smaller diff.
    for (const std::size_t width : {40, 120}) {
        const ostrel_tui::git::DiffIndex bx = ostrel_tui::git::index_diff(*big.file, width, true, 0);
        EXPECT_EQ(ostrel_tui::git::diff_lines(bx, *d.file, true, {}, 0, bx.at.size()).size(), bx.at.size());
    }
}

}  // namespace diff_page_test
