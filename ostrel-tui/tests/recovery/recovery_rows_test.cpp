/*
 * Checks how a snapshot becomes the rows of the recovery pane. The first test wraps single texts
 * with add_rows; the next four fill a RecRowsIn and let recovery_rows choose between notices, a
 * comparison with the present text and the snapshot alone. Most results are compared through
 * shown(), which joins a row's spans and adds whether the row counts as the snapshot's own text.
 * The input refers to the snapshot by pointer, so the snapshot has to outlive the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/snapshots/labels.hpp"
#include "ostrel_tui/draw/rec_rows.hpp"
#include "support/screen.hpp"

namespace recovery_rows_test {

using ostrel_tui::draw::RecRowsIn;
using ostrel_tui::draw::TextNow;
using ostrel_tui::views::RecRows;
using ostrel_tui::views::SnapResult;

// The rows as "text|flag" with flag 1 for a row of the snapshot's own text.
std::vector<std::string> shown(const RecRows& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.lines.size(); ++i) {
        std::string text;
        for (const termkit::Span& s : rows.lines[i].spans) text += s.text;
        // rows.own runs parallel to rows.lines and needs one entry for each row, since it is
        // indexed here without a check of its size.
        out.push_back(text + "|" + (rows.own[i] ? "1" : "0"));
    }
    return out;
}

// A row gets flag 1 only if it shows something visible and fits the width: the lone blank from "
// bcd字" gets 0, and so does 字, two columns wide, in a row of one column.
TEST(RecoveryRowAdder, BreaksTextIntoRowsOfTheWidth) {
    struct Case {
        const char* name;
        std::string text;
        std::string prefix;
        std::size_t width;
        std::vector<std::string> rows;
    };
    // At width 7 "abc def" would just fit, but the blank after it does not, so the break goes back
    // to the blank after abc. In " bcd字" at width 4 the break goes back to the leading blank; what
    // is left needs 3 + 2 = 5 columns and is split once more, before 字.
    const Case cases[] = {
        {"fits", "one two", "", 20, {"one two|1"}},
        {"after the last blank, which stays", "abc def ghi", "", 7, {"abc |1", "def ghi|1"}},
        {"before the cluster without a blank", "abcdefgh", "", 3, {"abc|1", "def|1", "gh|1"}},
        {"a tab is four blanks wherever it stands", "a\tb", "", 20, {"a    b|1"}},
        {"control characters are blanks",
         std::string("a\x01"
                     "b\x7f"
                     "c"),
         "",
         20,
         {"a b c|1"}},
        {"the rest and a wide cluster too wide: the rest alone", " bcd字", "", 4, {" |0", "bcd|1", "字|1"}},
        {"further rows indented by the prefix", "abc def", "− ", 6, {"− abc |1", "  def|1"}},
        {"a cluster wider than the row does not fit", "字", "", 1, {"字|0"}},
        {"combining marks stay with their letter",
         "e\u0301e\u0301e\u0301",
         "",
         2,
         {"e\u0301e\u0301|1", "e\u0301|1"}},
        {"an empty text is one empty row", "", "  ", 10, {"  |0"}},
        {"a prefix wider than the width leaves one column", "ab", "+ ", 1, {"+ a|0", "  b|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecRows rows;
        // The prefix takes its columns from the width: "− " leaves 4 of 6, enough for "abc ", and
        // "def" follows below two blanks. It is measured in columns, as the minus sign has three
        // bytes in UTF-8. When it leaves nothing, the text still gets one column, but such rows
        // are wider than asked and do not count.
        ostrel_tui::draw::add_rows(rows, c.text, c.prefix, termkit::Style{}, true, c.width);
        EXPECT_EQ(shown(rows), c.rows);
    }
    // Text that is not the snapshot's own never counts.
    RecRows rows;
    ostrel_tui::draw::add_rows(rows, "seen", {}, termkit::Style{}, false, 20);
    EXPECT_EQ(shown(rows), std::vector<std::string>{"seen|0"});
}

TEST(RecoveryRows, TheSnapshotAloneOrWhatChangedSince) {
    const std::string missing = "“a.md” is not there now: restoring the snapshot brings it back.";
    const std::string legend_note = "− only in the snapshot   + only in the note now";
    const std::string legend_file = "− only in the snapshot   + only in the file now";
    struct Case {
        const char* name;
        std::string snap;
        std::optional<TextNow> now;
        std::optional<std::string> dest;
        std::vector<std::string> rows;
    };
    using K = TextNow::Kind;
    // Comparing "a\nb\n" with "a\nc\n" puts two blanks before the shared lines, a minus before b
    // and a plus before c; the final line feed adds a shared empty line. Shared lines count as the
    // snapshot's own, added ones do not. Missing marks both snapshot lines with a minus, while
    // Unreadable and NoDest put a notice above the plain, unmarked text.
    const Case cases[] = {
        {"lines as they are, a last line feed gives an empty row",
         "one\ntwo\n",
         {},
         "a.md",
         {"one|1", "two|1", "|0"}},
        {"CRLF line ends", "one\r\ntwo", {}, "a.md", {"one|1", "two|1"}},
        {"an empty snapshot", "", {}, "a.md", {"The snapshot is empty.|1", "|0"}},
        {"only blanks",
         " \t\n",
         {},
         "a.md",
         {"The snapshot has no text that can be seen.|1", "     |0", "|0"}},
        {"compared with the note",
         "a\nb\n",
         TextNow{K::Note, "a\nc\n"},
         "a.md",
         {legend_note + "|0", "  a|1", "− b|1", "+ c|0", "  |0"}},
        {"compared with a file",
         "a",
         TextNow{K::File, "a\r\nz"},
         "a.md",
         {legend_file + "|0", "  a|1", "+ z|0"}},
        {"the note is gone", "a\nb", TextNow{K::Missing, ""}, "a.md", {missing + "|0", "− a|1", "− b|1"}},
        {"the file cannot be read now",
         "a",
         TextNow{K::Unreadable, ""},
         "a.md",
         {"“a.md” cannot be read now, so the snapshot is not compared with it.|0", "a|1"}},
        {"no destination",
         "a",
         TextNow{K::NoDest, ""},
         std::nullopt,
         {"Choose the file to restore to (r): then what changed is shown.|0", "a|1"}},
    };
    // In the case of only blanks, " \t" becomes 1 + 4 = 5 blanks, a row that does not count. The
    // notice above it counts instead, otherwise no row of such a snapshot could ever mark it as
    // shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SnapResult snap(c.snap);
        RecRowsIn in;
        in.dest = c.dest;
        in.snap = &snap;
        in.now = c.now;
        // Wide enough to keep each notice on one row, so these cases test which rows are chosen
        // and not how they wrap.
        in.width = 200;
        EXPECT_EQ(shown(ostrel_tui::draw::recovery_rows(in)), c.rows);
    }
}

TEST(RecoveryRows, AnUnreadableSnapshotIsOneErrorRowThatCountsAsShown) {
    const SnapResult snap(std::unexpect, "the file is not valid UTF-8 text");
    RecRowsIn in;
    in.snap = &snap;
    in.time = 86400 * 400;
    in.width = 200;
    // A present text is given on purpose: the error must still be the only row, with no legend or
    // added line.
    in.now = TextNow{TextNow::Kind::Note, "x"};
    const RecRows rows = ostrel_tui::draw::recovery_rows(in);
    // Formatted by the same function as the notice, so the test does not depend on how a time is
    // written.
    const std::string when = ostrel_core::snapshots::fmt_ts(in.time);
    EXPECT_EQ(shown(rows),
              std::vector<std::string>{"“" + when +
                                       "” could not be read, so nothing was changed. (the file is not "
                                       "valid UTF-8 text)|1"});
    EXPECT_EQ(ostrel_tui::testing::style_text(rows.lines[0].spans[0].style), "bold fg=c15 bg=c1");
}

TEST(RecoveryRows, AnEntryWithSeveralFilesSaysWhereTheRestoreGoes) {
    const SnapResult snap(std::string("x"));
    RecRowsIn in;
    in.unclear = true;
    in.candidates = 2;
    in.snap = &snap;
    in.width = 300;
    const std::string hint =
        "An earlier version kept these snapshots under a name that more than one file can "
        "have. Choose the file to restore.|0";
    // No present text is set, so the destination and an empty row are followed directly by the
    // snapshot. The hint, the destination and the empty row do not count as its text.
    EXPECT_EQ(shown(ostrel_tui::draw::recovery_rows(in)),
              (std::vector<std::string>{hint, "Restore to Choose a file…  (2 files)|0", "|0", "x|1"}));
    in.dest = "notes/b.md";
    EXPECT_EQ(shown(ostrel_tui::draw::recovery_rows(in))[1], "Restore to notes/b.md  (2 files)|0");
}

// Without colours the added row loses its style and only the plus sign marks it, while the removed
// row stays dim and crossed out.
TEST(RecoveryRows, LooksWithAndWithoutColours) {
    const SnapResult snap(std::string("gone\nkept"));
    for (const bool colours : {true, false}) {
        SCOPED_TRACE(colours);
        RecRowsIn in;
        in.dest = "a.md";
        in.snap = &snap;
        in.now = TextNow{TextNow::Kind::Note, "kept\nnew"};
        in.width = 80;
        in.colours = colours;
        const RecRows rows = ostrel_tui::draw::recovery_rows(in);
        // Legend, "− gone", "  kept" and "+ new"; the assertion stops the test before style()
        // could index a row that is not there.
        ASSERT_EQ(rows.lines.size(), 4u);
        auto style = [&](std::size_t i) {
            return ostrel_tui::testing::style_text(rows.lines[i].spans[0].style);
        };
        EXPECT_EQ(style(0), "dim");
        EXPECT_EQ(style(1), "dim+crossedout");
        EXPECT_EQ(style(2), "");
        EXPECT_EQ(style(3), colours ? " fg=c6" : "");
    }
}

TEST(RecoveryRows, EveryPlaceholderTakesTheTime) {
    const std::string when = ostrel_core::snapshots::fmt_ts(1'000'000'000);
    // Two placeholders in one text catch a replacement that stops after the first.
    EXPECT_EQ(ostrel_tui::draw::with_time("{} and {}", 1'000'000'000), when + " and " + when);
}

}  // namespace recovery_rows_test
