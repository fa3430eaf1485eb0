// Operators on motion targets, doubled operators, put, replace, ~ and join, typed as keys.
#include <gtest/gtest.h>

#include "support/key_case.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/region.hpp"

namespace tevrol::actions::vim {
namespace {

using state::EditorMode;
using testing::check;
using testing::KeyCase;
// Last field of a case whose keys stop before <Esc>, such as a bare cc, so that the open Insert
// mode is checked too.
constexpr auto Insert = EditorMode::Insert;

// Every operator on the same text and cursor with each kind of target: exclusive (w, l), inclusive
// (e, $), line-wise (j) and an object (iw). A change types "X" and leaves Insert mode.
TEST(VimOperator, OperatorTimesTarget) {
    // The order fixes the columns of the table below: want[t] belongs to targets[t], so a new
    // target needs a new column in each row. The cursor already stands on the last letter of "ab",
    // so e runs on to the end of "cd" and de takes "b cd", the same as d$.
    const char* targets[] = {"w", "e", "$", "j", "iw", "l"};
    // Shifts work on whole rows whatever the target, so only j reaches "ef". The < row has no
    // blanks to remove, yet its cursor still goes to column 0, the first non-blank.
    struct Row {
        const char* op;
        const char* want[6];
    } rows[] = {
        {"d", {"a|cd\nef", "|a\nef", "|a\nef", "|", "| cd\nef", "a| cd\nef"}},
        {"c", {"a|X cd\nef", "a|X\nef", "a|X\nef", "|X", "|X cd\nef", "a|X cd\nef"}},
        {"y", {"a|b cd\nef", "a|b cd\nef", "a|b cd\nef", "a|b cd\nef", "|ab cd\nef", "a|b cd\nef"}},
        {">",
         {"\t|ab cd\nef", "\t|ab cd\nef", "\t|ab cd\nef", "\t|ab cd\n\tef", "\t|ab cd\nef", "\t|ab cd\nef"}},
        {"<lt>", {"|ab cd\nef", "|ab cd\nef", "|ab cd\nef", "|ab cd\nef", "|ab cd\nef", "|ab cd\nef"}},
        {"g~", {"a|B cd\nef", "a|B CD\nef", "a|B CD\nef", "A|B CD\nEF", "|AB cd\nef", "a|B cd\nef"}},
        {"gu", {"a|b cd\nef", "a|b cd\nef", "a|b cd\nef", "a|b cd\nef", "|ab cd\nef", "a|b cd\nef"}},
        {"gU", {"a|B cd\nef", "a|B CD\nef", "a|B CD\nef", "A|B CD\nEF", "|AB cd\nef", "a|B cd\nef"}},
    };
    for (const auto& row : rows) {
        for (std::size_t t = 0; t < std::size(targets); ++t) {
            // Only c leaves Insert mode open, so only its row gets text and <Esc>: c with iw is
            // typed as ciwX<Esc>. Testing the first character is enough, since no other operator
            // in the table starts with c.
            std::string keys = std::string(row.op) + targets[t] + (row.op[0] == 'c' ? "X<Esc>" : "");
            check({"a|b cd\nef", keys.c_str(), row.want[t]});
        }
    }
}

// After a delete the cursor has to stand on a character that still exists: x on the c of "abc"
// moves it back to b. A motion that can't move, such as h in column 0, j on the last row or f with
// a missing character, cancels the delete and leaves the text as it was.
TEST(VimOperator, DeleteByMotion) {
    // Exclusive motions that end in column 0 stop at the end of the row before, and if they also
    // start in column 0 they take whole rows. So db from "bar" back to "foo" removes the row
    // "foo", and d} from column 0 of "a" removes rows "a" and "b". Started at column 1 of "ab", d}
    // is character-wise and leaves "a" in place. Inclusive motions take both ends: dge on "foo
    // bar" with the cursor on a removes "o ba" and gives "for".
    const KeyCase cases[] = {
        {"a|bc", "x", "a|c"},
        {"ab|c", "x", "a|b"},
        {"|", "x", "|"},
        {"a|bc", "<Del>", "a|c"},
        {"ab|c", "dl", "a|b"},
        {"|abcd", "d3l", "|d"},
        {"|abcd", "3x", "|d"},
        {"a|bc", "X", "|bc"},
        {"ab|c", "dh", "a|c"},
        {"|abc", "X", "|abc"},
        {"a|bc", "D", "|a"},
        {"a|bc\nde\nf", "2D", "|a\nf"},
        {"ab|c", "d0", "|c"},
        {"  ab|c", "d^", "  |c"},
        {"hello |world foo", "dw", "hello |foo"},
        {"|a b c d", "d2w", "|c d"},
        {"|a b c d", "2dw", "|c d"},
        // The last word of a row: to the row's end, blanks included, never joining rows.
        {"a |bc  \nd", "dw", "a| \nd"},
        {"a\n|\nb", "dw", "a\n|b"},
        {"|foo.bar", "dW", "|"},
        {"|foo bar", "de", "| bar"},
        {"foo b|ar", "db", "foo |ar"},
        {"foo\n|bar", "db", "|bar"},
        {"foo b|ar", "dge", "fo|r"},
        {"|a,b,c", "df,", "|b,c"},
        {"|ab,c", "dt,", "|,c"},
        {"|a,b,c", "dfx", "|a,b,c"},
        {"a,b,|c", "dF,", "a,b|c"},
        {"|a,b,c,d", "f,d;", "a|c,d"},
        {"a\n|b\nc", "dG", "|a"},
        {"a\n|b\nc", "dgg", "|c"},
        {"a\n|b\nc", "dj", "|a"},
        {"a\n|b", "dj", "a\n|b"},
        {"a\n|b\nc", "dk", "|c"},
        {"|(a)b", "d%", "|b"},
        {"a\n|bc", "d}", "a\n|"},
        {"|a\nb\n\nc", "d}", "|\nc"},
        {"a|b\nc\n\nd", "d}", "|a\n\nd"},
        {"a\n\nb\n|c", "d{", "a\n|c"},
    };
    for (const auto& c : cases) check(c);
}

// A doubled operator takes whole rows from the cursor down, and the count may stand before it or
// inside it: 2dd and d2d both remove two rows. Too large a count stops at the last row, so 5dd on
// three rows leaves a single empty row.
TEST(VimOperator, DoubledAndCounted) {
    // cc empties the row but keeps its indent, so "    foo" becomes four blanks with the cursor
    // after them. Case operators skip a character whose upper case isn't a single character, hence
    // ß stays. gUk leaves the cursor on the lower row, unlike yk, which moves it up to the start
    // of the yanked rows.
    const KeyCase cases[] = {
        {"|a", "dd", "|"},
        {"a\n|b\nc", "dd", "a\n|c"},
        {"a\n|b", "dd", "|a"},
        {"  a\n|b\n  c", "dd", "  a\n  |c"},
        {"|a\nb\nc", "2dd", "|c"},
        {"|a\nb\nc", "d2d", "|c"},
        {"|a\nb\nc", "5dd", "|"},
        {"    fo|o", "cc", "    |", Insert},
        {"  a\n|b\nc", "2cc", "  a\n|", Insert},
        {"a\n|  b\nc", "2S", "a\n  |", Insert},
        {"a|bc", "g~~", "A|BC"},
        {"a|Bc", "g~g~", "A|bC"},
        {"a|bc", "gUU", "A|BC"},
        {"A|BC", "guu", "a|bc"},
        {"A|BC", "gugu", "a|bc"},
        {"a|bc", "gUgU", "A|BC"},
        {"|ab\ncd", "gU2U", "|AB\nCD"},
        {"|ß", "gUU", "|ß"},
        {"fo|o bar", "gUw", "fo|O bar"},
        {"|abc\nd", "gUj", "|ABC\nD"},
        {"ab\n|cd", "gUk", "AB\n|CD"},
        {"|aé", "g~l", "|Aé"},
    };
    for (const auto& c : cases) check(c);
}

// cw on a word stops at the word's end and leaves the blank after it, where dw would take the
// blank as well: "foo bar" becomes "X bar". With a count the last word is treated the same way, so
// c2w on "foo bar baz" keeps the blank before "baz".
TEST(VimOperator, Change) {
    const KeyCase cases[] = {
        {"|foo bar", "cwX<Esc>", "|X bar"},
        // On the last character of a word only that character changes; on blanks, the blanks.
        {"fo|o bar", "cwX<Esc>", "fo|X bar"},
        {"foo|  bar", "cwX<Esc>", "foo|Xbar"},
        {"|foo bar baz", "c2wX<Esc>", "|X baz"},
        {"|foo.bar x", "cWX<Esc>", "|X x"},
        {"fo|o", "cw", "fo|", Insert},
        {"a|bc", "CX<Esc>", "a|X"},
        {"a|bc", "sX<Esc>", "a|Xc"},
        {"ab|c", "cl", "ab|", Insert},
        {"|", "cl", "|", Insert},
        {"|", "c$", "|", Insert},
        // Only c with l starts inserting where there is nothing to change.
        {"|", "cw", "|"},
        {"|abc", "ch", "|abc"},
        {"a|b\nc", "cjX<Esc>", "|X"},
    };
    for (const auto& c : cases) check(c);
}

TEST(VimOperator, ChangeAndClipboard) {
    // The trailing break gives a second, empty row; j moves there, so that cl and c$ both run
    // where there are no characters.
    testing::Editor e("a|bc\n");
    // A known text that shows whether a change wrote to the clipboard.
    e.state.clip->set_text("kept");
    e.type("j");
    e.type("cl");
    EXPECT_EQ(e.state.mode, EditorMode::Insert);
    // With no character under the cursor cl yanks nothing, so the old text survives.
    EXPECT_EQ(e.state.clip->get_text(), "kept");
    e.type("<Esc>c$");
    EXPECT_EQ(e.state.mode, EditorMode::Insert);
    // Unlike cl, c$ does yank its empty range, which replaces "kept" with an empty text.
    EXPECT_EQ(e.state.clip->get_text(), "");
    // The change and what was typed after it are one undo step.
    e.type("<Esc>k0cwxy<Esc>u");
    // k0cw replaces "abc" with "xy". If the change and the typing were separate steps, a single u
    // would stop at a half-changed row.
    EXPECT_EQ(e.text(), "|abc\n");
}

// Line-wise text goes in as rows of its own, with the cursor on the first non-blank of the first
// new row. Character-wise text within one row leaves the cursor on its last character, but text
// that spans rows leaves it on its first, as after vjy$p.
TEST(VimOperator, YankAndPut) {
    // Counts multiply the text: y2l$3p on "abX" adds "ab" three times. A put of 600000 copies, 1.2
    // million characters, is refused as a whole, so only the $ before it shows in the result.
    const KeyCase cases[] = {
        {"  a|b", "yyp", "  ab\n  |ab"},
        {"|a", "ddp", "\n|a"},
        {"|foo bar", "ywP", "foo| foo bar"},
        {"|foo bar", "yw$p", "foo barfoo| "},
        {"|a\nb", "yjp", "a\n|a\nb\nb"},
        {"a\n|b", "yyP", "a\n|b\nb"},
        {"a\n|b", "yk", "|a\nb"},
        {"ab|c", "y0", "|abc"},
        {"|abX", "y2l$3p", "abXababa|b"},
        {"|abX", "y2l$600000p", "ab|X"},
        {"|a", "yy3p", "a\n|a\na\na"},
        {"a|b\ncd", "vjy$p", "ab|b\ncd\ncd"},
        {"|x", "p", "|x"},
        {"|", "yl", "|"},
    };
    for (const auto& c : cases) check(c);
}

// The clipboard's text and its charwise answer together decide how a put works. "\nrow" goes in as
// a row below when charwise is false, but splits the row at the cursor when it is true. In a
// single-line view the break "\r\n" turns into one blank, so "x\r\ny" gives "ax yb".
TEST(VimOperator, PutForms) {
    struct Case {
        const char* text;
        const char* clip;
        bool charwise;
        bool single_line;
        const char* keys;
        const char* want;
    } cases[] = {
        {"a|b", "\nrow", false, false, "p", "ab\n|row"}, {"a|b", "\nrow", true, false, "p", "ab|\nrow"},
        {"|ab", "x\ny", false, false, "p", "a|x\nyb"},   {"|ab", "x\r\ny", false, true, "p", "ax |yb"},
        {"|", "xy", false, false, "p", "x|y"},           {"|", "\n  r", false, false, "P", "  |r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys + std::string(" of ") + c.clip);
        // Stands in for the editor's clipboard so that a case can choose the charwise answer
        // freely. set_text leaves chars alone, so the answer stays as the case set it.
        struct Clip : clipboard::ClipboardTrait {
            std::string text;
            bool chars;
            void set_text(std::string t) override { text = std::move(t); }
            std::string get_text() override { return text; }
            bool charwise() override { return chars; }
        };
        testing::Editor e(c.text);
        auto clip = std::make_unique<Clip>();
        clip->text = c.clip;
        clip->chars = c.charwise;
        // Ownership passes to the state and clip is null afterwards, so text and chars have to be
        // filled in before this call.
        e.state.set_clipboard(std::move(clip));
        e.state.view.single_line = c.single_line;
        e.type(c.keys);
        EXPECT_EQ(e.text(), c.want);
    }
}

// Line-wise yanks start with a row break, which is how a later put tells them from character-wise
// ones: yy on "ab" stores "\nab", while vjy from column 1 stores "b\ncd" without it. d} from
// column 1 is character-wise too, although it reaches the end of the last row.
TEST(VimOperator, YankedTexts) {
    struct Case {
        const char* text;
        const char* keys;
        const char* clip;
    } cases[] = {
        {"|ab\ncd", "yy", "\nab"},       {"|ab\ncd", "yj", "\nab\ncd"}, {"a|b\ncd", "y$", "b"},
        {"a|b\ncd\nef", "vjy", "b\ncd"}, {"a|b\ncd", "d}", "b\ncd"},    {"|ab", "yiw", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        testing::Editor e(c.text);
        e.type(c.keys);
        EXPECT_EQ(e.state.clip->get_text(), c.clip);
    }
}

// > adds one tab per row and < removes one tab or up to four blanks, so six blanks become two and
// two become none. Empty rows get no tab, which keeps them free of trailing blanks. With 2j three
// rows are covered, the cursor's row and two below.
TEST(VimOperator, Shift) {
    const KeyCase cases[] = {
        {"|ab", ">>", "\t|ab"},
        {"\t|ab", "<lt><lt>", "|ab"},
        {"      a|b", "<lt><lt>", "  |ab"},
        {"  a|b", "<lt><lt>", "|ab"},
        {"|ab", "<lt><lt>", "|ab"},
        {"|a\n\nb", ">2j", "\t|a\n\n\tb"},
        {"|a\nb\nc", "2>>", "\t|a\n\tb\nc"},
        {"|a\nb", ">}", "\t|a\n\tb"},
        {"|a\nb\n", ">}", "\t|a\n\tb\n"},
    };
    for (const auto& c : cases) check(c);
}

TEST(VimOperator, ShiftWithTheIndentHook) {
    testing::Editor e("|a\n\nb");
    std::vector<std::u32string> seen;
    // The hook replaces the built-in shift and returns the whole new row; in is true for >. It
    // holds seen by reference, so it must not be called after the test body ends.
    e.state.indent_hook =
        std::make_shared<std::function<Line(const Line&, bool)>>([&](const Line& l, bool in) {
            seen.push_back(l);
            return in ? U"- " + l : l.substr(1);
        });
    e.type(">2j");
    EXPECT_EQ(e.text(), "|- a\n\n- b");
    // One call per row, from the top down; the empty row is never handed to the hook.
    EXPECT_EQ(seen, (std::vector<std::u32string>{U"a", U"b"}));
}

// ~ clips its count to the rest of the row, but r is all or nothing: 3rx on "ab" changes no
// character. An <Esc> after r cancels it, and the x that follows is then an ordinary delete.
TEST(VimOperator, ToggleReplaceJoin) {
    // J drops the next row's leading blanks and adds one blank, except before ")", after a blank,
    // or when either side is empty. Its count is the number of rows to join, so 3J makes two joins
    // while 1J and 2J both make one; 9J stops at the last row. gJ joins the rows untouched.
    const KeyCase cases[] = {
        {"|abc", "~", "A|bc"},
        {"|abc", "5~", "AB|C"},
        {"|", "~", "|"},
        {"|ǆé", "~~", "Ǆ|É"},
        {"|abcd", "3rx", "xx|xd"},
        {"|ab", "3rx", "|ab"},
        {"|", "rx", "|"},
        {"a|b", "r<Esc>x", "|a"},
        {"a|b\n  cd", "J", "ab| cd"},
        {"ab\n  )x", "J", "ab|)x"},
        {"a|b \ncd", "J", "ab |cd"},
        {"a|b\n   ", "J", "a|b"},
        {"|\nab", "J", "|ab"},
        {"|a\nb\nc\nd", "3J", "a b| c\nd"},
        {"|a\nb\nc", "2J", "a| b\nc"},
        {"|a\nb\nc", "1J", "a| b\nc"},
        {"|a\nb\nc", "9J", "a b| c"},
        {"|a", "J", "|a"},
        {"|a\n  b", "gJ", "a|  b"},
    };
    for (const auto& c : cases) check(c);
}

// The dot keeps the count of the change it repeats unless it gets its own: 2dd. removes four rows,
// and dd3. removes one and then three. Yanks are not recorded, so yyp. repeats the put and yy.
// does nothing.
TEST(VimOperator, Repeat) {
    const KeyCase cases[] = {
        {"|a b c d", "dw.", "|c d"},
        {"|abcd", "x..", "|d"},
        {"|abcd", "x2.", "|d"},
        {"|foo bar", "cwX<Esc>w.", "X |X"},
        {"|foo bar", "ciwX<Esc>w.", "X |X"},
        {"|a", ">>.", "\t\t|a"},
        {"|a\nb\nc", "J.", "a b| c"},
        {"|abc", "~.", "AB|c"},
        {"|abc", "rxl.", "x|xc"},
        {"|a\nb\nc\nd\ne", "2dd.", "|e"},
        {"|a\nb\nc\nd\ne", "dd3.", "|e"},
        {"|a", "yyp.", "a\na\n|a"},
        {"|ab cd", "gUiww.", "AB |CD"},
        {"|ab", "yy.", "|ab"},
        {"|a,b,c,d", "df,.", "|c,d"},
        {"a\n|b\n\nc", "d}.", "a\n|"},
    };
    for (const auto& c : cases) check(c);
}

TEST(VimOperator, UndoEachOperatorInOneStep) {
    const char* ops[] = {"dw",  "cwxy<Esc>", "3>>", "<lt><lt>", "g~w", "g~~",          "gUiw", "p", "P",
                         "3rz", "~",         "J",   "gJ",       "dap", "f(ci(xy<Esc>", "x",    "D", "5x"};
    // A new editor for each operator keeps the undo steps of one from hiding a fault in the next.
    for (const char* keys : ops) {
        SCOPED_TRACE(keys);
        testing::Editor e("  f|oo (bar) baz\n\tqux\n\nend");
        // p and P need something to put, or they would leave the text unchanged.
        e.state.clip->set_text("clip\n");
        const std::string before = e.text();
        e.type(keys);
        // Makes sure that the keys changed something; otherwise the comparison after u would pass
        // without any undo.
        EXPECT_NE(e.state.lines.text(), Lines::from_text("  foo (bar) baz\n\tqux\n\nend").text());
        e.type("u");
        // Compares the text without the cursor, since only the rows have to come back after a
        // single u.
        EXPECT_EQ(e.state.lines.text(), Lines::from_text("  foo (bar) baz\n\tqux\n\nend").text());
    }
}

TEST(VimRegion, TextRemoveAndMap) {
    const Lines lines{U"abc", U"de", U"fgh"};
    // Rows past the end are clipped, and line-wise text carries its leading break.
    EXPECT_EQ(region_text(lines, Region::lines(1, 9)), U"\nde\nfgh");
    // Column 3 of "abc" is the row break itself, and the end column is exclusive, so the range
    // holds the break and the d.
    EXPECT_EQ(region_text(lines, Region::chars({0, 3}, {1, 1})), U"\nd");
    EXPECT_EQ(region_text(lines, Region::chars({0, 1}, {2, 9})), U"bc\nde\nfgh");
    EXPECT_EQ(region_text(lines, Region::lines(5, 6)), U"");
    Lines cut = lines;
    // What is left of the first and last rows joins into one: "a" and "gh" give "agh".
    region_remove(cut, Region::chars({0, 1}, {2, 1}));
    EXPECT_EQ(cut, (Lines{U"agh"}));
    Lines all = lines;
    // Removing every row leaves one empty row rather than none.
    region_remove(all, Region::lines(0, 2));
    EXPECT_EQ(all, (Lines{U""}));
    Lines up = lines;
    // The first row is mapped from column 2, the middle row in full and the last row up to but not
    // including column 1.
    region_map(up, Region::chars({0, 2}, {2, 1}), toggle_case);
    EXPECT_EQ(up, (Lines{U"abC", U"DE", U"Fgh"}));
}

// A character changes only if its counterpart is one single character, so ß stays, as does the
// title-case ǅ. The micro sign 0xB5 turns into the Greek capital 0x39C.
TEST(VimRegion, ToggleCase) {
    struct Case {
        char32_t in, out;
    } cases[] = {
        {U'a', U'A'}, {U'Z', U'z'}, {U'1', U'1'}, {0xAA, 0xAA}, {U'é', U'É'},  {U'É', U'é'},
        {U'ß', U'ß'}, {U'Σ', U'σ'}, {U'ǆ', U'Ǆ'}, {U'ǅ', U'ǅ'}, {0xB5, 0x39C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.in));
        EXPECT_EQ(toggle_case(c.in), c.out);
    }
}

}  // namespace
}  // namespace tevrol::actions::vim

namespace tevrol::actions::vim {
namespace {

// An editor without any row: only a put and c with l do something.
TEST(VimOperator, EditorWithoutRows) {
    using motion::MotionKey;
    // Each of these has to cope with a cursor that points at no row, and must neither create a row
    // nor change the mode.
    const Action quiet[] = {
        Move{3, Motion::keyed(MotionKey::WordForward)},
        Move{std::nullopt, Motion::keyed(MotionKey::ViewMiddle)},
        Operate{std::nullopt, OpTarget::line(), Operator::Delete},
        Operate{2, OpTarget::of(Motion::keyed(MotionKey::WordEnd)), Operator::Change},
        Operate{std::nullopt, OpTarget::of(object::TextObject{}), Operator::Yank},
        ToggleCaseChars{1},
        Join{std::nullopt, true},
        Replace{std::nullopt, U'x'},
        ScrollView{screen::ScrollKind::CursorToMiddle},
    };
    for (const auto& a : quiet) {
        SCOPED_TRACE(kind_name(a.kind()));
        // No rows at all, which differs from an empty text with its one empty row.
        state::EditorState s(Lines{});
        s.clip->set_text("");
        // execute is not const and the array is, so a copy is run.
        Action copy = a;
        copy.execute(s);
        EXPECT_TRUE(s.lines.empty());
        EXPECT_EQ(s.mode, state::EditorMode::Normal);
    }
    state::EditorState cl(Lines{});
    Operate{std::nullopt, OpTarget::of(Motion::keyed(MotionKey::Right)), Operator::Change}.execute(cl);
    EXPECT_EQ(cl.mode, state::EditorMode::Insert);
    // The undo snapshot is already taken, so the typing that follows belongs to the same step.
    EXPECT_TRUE(cl.insert_captured);
    state::EditorState put(Lines{});
    put.clip->set_text("\nrow");
    Put{std::nullopt, true}.execute(put);
    // The missing row counts as one empty row, which stays below the row put before it.
    EXPECT_EQ(put.lines, (Lines{U"row", U""}));
    EXPECT_EQ(put.cursor, (Position{0, 0}));
}

}  // namespace
}  // namespace tevrol::actions::vim
