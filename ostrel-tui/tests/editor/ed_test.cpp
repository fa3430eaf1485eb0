/*
 * Checks the editor around one note: making rows from text, reloading a text changed elsewhere,
 * turning cursors into carets, text operations with undo, and finding what changed since an
 * earlier text. Keys go through the key handler into a shared state that is borrowed for each
 * access, so a writing borrow has to end before anything else reads the state. Places are a row
 * and a column counted in characters, while the change computed for a text is counted in bytes.
 * Several tests check a fast path by running the slow, full one on a second editor and comparing
 * text and cursor.
 */
#include "ostrel_tui/editor/ed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/edit/slash.hpp"
#include "ostrel_core/edit/smart.hpp"
#include "ostrel_tui/editor/ops.hpp"
#include "tevrol/helper/unicode.hpp"

namespace ed_test {

using ostrel_core::paths::Path;
using ostrel_tui::editor::Clip;
using ostrel_tui::editor::Ed;
using tevrol::Position;
using tevrol::state::EditorMode;
namespace ed = ostrel_tui::editor;
using Key = tevrol::events::key::KeyInput;
using Special = tevrol::events::key::Special;

// Types keys into the editor: characters as themselves, ESC as the Esc key, CR as Enter.
void type(Ed& e, std::u32string_view keys) {
    for (char32_t c : keys) {
        Key k = c == U'\x1b' ? Key{Special::Esc} : c == U'\r' ? Key{Special::Enter} : Key{c};
        // The writing borrow lasts for this statement only; one kept longer would make the readers
        // below abort.
        e.keys.on_key_event(k.normalize_shift(), *e.state.borrow_mut());
    }
}

std::string text_of(const Ed& e) {
    return e.state.borrow()->lines.text();
}
Position cursor_of(const Ed& e) {
    return e.state.borrow()->cursor;
}
EditorMode mode_of(const Ed& e) {
    return e.state.borrow()->mode;
}

TEST(EdRows, LineEndsAndEmptyTexts) {
    struct Case {
        std::string_view text;
        std::vector<std::u32string> rows;
    };
    // A text has one row more than it has line ends, so "a\n" ends in an empty row and an empty
    // text is one empty row.
    const Case cases[] = {
        {"", {U""}},
        {"a\n", {U"a", U""}},
        {"a\r\nb\r\n", {U"a", U"b", U""}},
        {"a\rb", {U"a\rb"}},  // a lone CR is no line end
        {"é\n\nz", {U"é", U"", U"z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ed::rows(c.text).to_vector(), c.rows);
    }
}

TEST(EdNew, StartsInNormalModeWithTheSharedClipboardAndTheIndentHook) {
    Clip clip;
    Ed a(Path("a.md"), "one\n- two\n", 7, clip);
    Ed b(Path("b.md"), "x", 8, clip);
    EXPECT_EQ(a.path, Path("a.md"));
    EXPECT_EQ(a.rev, 7u);
    EXPECT_EQ(cursor_of(a), (Position{0, 0}));
    EXPECT_EQ(mode_of(a), EditorMode::Normal);
    EXPECT_EQ(text_of(a), "one\n- two\n");

    // On a row with a single word, yw takes just "one", without a line feed, so P puts it inside
    // the other editor's row.
    type(a, U"yw");
    type(b, U"P");  // what one editor yanks the other puts
    EXPECT_EQ(text_of(b), "onex");
    EXPECT_EQ(clip.get_text(), "one");

    type(a, U"j>>");  // the note's indent rule, not a plain shift
    EXPECT_EQ(text_of(a), "one\n\t- two\n");
}

TEST(EdReload, KeepsCursorViewAndModeDropsTheRest) {
    struct Case {
        std::string name;
        std::u32string keys;  // typed before the reload
        std::string_view text;
        EditorMode mode;
        Position cursor;
        std::size_t top;  // the view's top row: where the row it showed went
    };
    // The columns are clamped to the row's length, not to its last character, so {1, 2} on "cd" is
    // right behind the "d" even in Normal mode. In the Insert case the cursor comes from column 5,
    // behind "world", to 4, behind "bbbb".
    const Case cases[] = {
        {"Normal: the cursor is clamped to the new rows", U"jj$", "ab\ncd", EditorMode::Normal, {1, 2}, 1},
        {"Normal: the column is clamped to the row", U"j$", "a\nbc\n", EditorMode::Normal, {1, 2}, 1},
        {"Visual stays Visual", U"lv", "abcdef\n", EditorMode::Visual, {0, 1}, 0},
        {"Insert stays Insert, after the row's end", U"jA", "aa\nbbbb\n", EditorMode::Insert, {1, 4}, 1},
        {"Search stays Search", U"/x", "xyz\n", EditorMode::Search, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed e(Path("a.md"), "hello\nworld\nthird\n", 1, clip);
        type(e, c.keys);
        {
            auto s = e.state.borrow_mut();
            s->view.first_col = 3;
            s->view.top_row = 1;
        }
        e.reload(c.text, clip);
        const auto s = e.state.borrow();
        EXPECT_EQ(s->lines.text(), c.text);
        EXPECT_EQ(s->mode, c.mode);
        EXPECT_EQ(s->cursor, c.cursor);
        EXPECT_EQ(s->view.first_col, 3u);
        EXPECT_EQ(s->view.top_row, c.top);
        EXPECT_EQ(s->selection.has_value(), c.mode == EditorMode::Visual);
        EXPECT_TRUE(s->redo_stack.empty());
        // A finished search is forgotten, but one still being typed keeps its pattern.
        EXPECT_TRUE(s->search.pattern.empty() || c.mode == EditorMode::Search);
    }
}

// Another program changed the text: the cursor, the selection and the view's top row stay on the text
// they were on.
TEST(EdReload, PlacesStayOnTheirTextThroughTheChange) {
    struct Case {
        std::string name;
        std::string_view text;  // the new text, from "one\ntwo\nthree four\nfive\n"
        Position cursor;        // from {2, 6}: "three |four"
        Position start, end;    // of the selection, from {2, 0} to {3, 1}
        std::size_t top;        // from 2
    };
    // Two rows added above move every place down by 2. "the " adds four characters before the
    // cursor, which goes from column 6 to 10, while the selection's start at column 0 stays. When
    // the cursor's row is gone, the cursor stands at the start of "five", the row that took its
    // place.
    const Case cases[] = {
        {"two rows inserted above", "one\nnew\nnewer\ntwo\nthree four\nfive\n", {4, 6}, {4, 0}, {5, 1}, 4},
        {"a row deleted above", "two\nthree four\nfive\n", {1, 6}, {1, 0}, {2, 1}, 1},
        {"text inserted before the cursor on its row",
         "one\ntwo\nthe three four\nfive\n",
         {2, 10},
         {2, 0},
         {3, 1},
         2},
        {"text inserted after the cursor on its row",
         "one\ntwo\nthree fourth\nfive\n",
         {2, 6},
         {2, 0},
         {3, 1},
         2},
        {"rows changed below", "one\ntwo\nthree four\nsix\nseven\n", {2, 6}, {2, 0}, {3, 1}, 2},
        {"the cursor's row taken away", "one\ntwo\nfive\n", {2, 0}, {2, 0}, {2, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed e(Path("a.md"), "one\ntwo\nthree four\nfive\n", 1, clip);
        // Visual mode is entered with keys so that a selection exists; its ends are then set by
        // hand, to stand apart from the cursor.
        type(e, U"jjv");
        {
            auto s = e.state.borrow_mut();
            s->view.top_row = 2;
            ASSERT_TRUE(s->selection);
            s->selection->start = Position{2, 0};
            s->selection->end = Position{3, 1};
            s->cursor = Position{2, 6};
        }
        e.reload(c.text, clip);
        const auto s = e.state.borrow();
        EXPECT_EQ(s->lines.text(), c.text);
        EXPECT_EQ(s->cursor, c.cursor);
        ASSERT_TRUE(s->selection);
        EXPECT_EQ(s->selection->start, c.start);
        EXPECT_EQ(s->selection->end, c.end);
        EXPECT_EQ(s->view.top_row, c.top);
        EXPECT_EQ(s->mode, EditorMode::Visual);
    }
    // Insert mode goes on at the place the cursor went to.
    Clip clip;
    Ed e(Path("a.md"), "one\nanother line\n", 1, clip);
    // This leaves Insert mode before "line" on row 1. After the reload that place is on row 3,
    // where the typed text has to land.
    type(e, U"jwi");
    e.reload("one\nadded\nmore\nanother line\n", clip);
    type(e, U"new ");
    EXPECT_EQ(text_of(e), "one\nadded\nmore\nanother new line\n");
}

TEST(EdReload, HistoryGoesAndAnInsertStartsAfresh) {
    Clip clip;
    Ed e(Path("a.md"), "abc", 1, clip);
    type(e, U"xx");  // two undo steps on the old text
    e.reload("new", clip);
    // Undo has nothing to go back to: the steps of the old text went with it, so "abc" can't come
    // back over the reloaded text.
    type(e, U"u");
    EXPECT_EQ(text_of(e), "new");

    type(e, U"A");
    e.reload("other", clip);
    // The insert began on "new", but its undo step must not lead back there; one undo removes the
    // "!" and stops at "other".
    type(e, U"!\x1bu");  // the insert's undo step is the reloaded text
    EXPECT_EQ(text_of(e), "other");
}

TEST(EdReload, PendingKeysAreDropped) {
    Clip clip;
    Ed e(Path("a.md"), "one two", 1, clip);
    type(e, U"2d");
    e.reload("one two three", clip);
    // With nothing pending, w moves by one word to column 4. A count left over would have gone on
    // to column 8, and an operator left over would have deleted text.
    type(e, U"w");
    EXPECT_EQ(text_of(e), "one two three");
    EXPECT_EQ(cursor_of(e), (Position{0, 4}));
}

TEST(EdSettle, LeavesEveryModeForNormalAndDropsPendingKeys) {
    struct Case {
        std::u32string keys;
        Position cursor;
    };
    // Leaving Insert at the end moves the cursor from 7 back to 6, the last character. The
    // unfinished search for "tw" has already moved it to 4, and settling leaves it there.
    const Case cases[] = {{U"A", {0, 6}}, {U"v$", {0, 6}}, {U"/tw", {0, 4}}, {U"d", {0, 0}}, {U"", {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tevrol::helper::to_utf8(c.keys));
        Clip clip;
        Ed e(Path("a.md"), "one two", 1, clip);
        type(e, c.keys);
        e.settle();
        EXPECT_EQ(mode_of(e), EditorMode::Normal);
        EXPECT_EQ(cursor_of(e), c.cursor);
        EXPECT_FALSE(e.state.borrow()->selection);
        type(e, U"w");  // a motion now, not the end of a pending operator
        EXPECT_EQ(text_of(e), "one two");
    }
}

TEST(EdHolds, ComparesRowsWithLineEndsMadeLf) {
    struct Case {
        std::string_view rows;
        std::string_view text;
        bool holds;
    };
    // CR LF and LF compare equal, but a line feed at the end does count, since it makes one more
    // row. A lone CR is part of its row.
    const Case cases[] = {
        {"a\nb", "a\r\nb", true},
        {"a\nb\n", "a\r\nb\r\n", true},
        {"a\nb", "a\nb\n", false},
        {"a\nb\n", "a\nb", false},
        {"", "", true},
        {"a", "b", false},
        {"ä\nb", "ä\nb", true},
        {"a\r", "a\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " / " + std::string(c.text));
        Clip clip;
        EXPECT_EQ(Ed(Path("a.md"), c.rows, 1, clip).holds(c.text), c.holds);
    }
}

TEST(EdCaret, CursorToCaretAndBack) {
    struct Case {
        std::string_view text;
        Position cursor;
        std::size_t ci;
    };
    // The caret counts characters of the joined text, one for each line feed: {1, 1} in
    // "ab\ncde\n" is 2 + 1 + 1 = 4. A column past the row stops at the row's end, and a row past
    // the last gives the end of the text, 7. The "ä" counts as one although it takes two bytes.
    const Case cases[] = {
        {"ab\ncde\n", {0, 0}, 0}, {"ab\ncde\n", {0, 9}, 2}, {"ab\ncde\n", {1, 1}, 4},
        {"ab\ncde\n", {2, 0}, 7}, {"ab\ncde\n", {9, 3}, 7}, {"äb\nc", {1, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.cursor.row) + "," +
                     std::to_string(c.cursor.col));
        Clip clip;
        Ed e(Path("a.md"), c.text, 1, clip);
        e.state.borrow_mut()->cursor = c.cursor;
        EXPECT_EQ(e.ci(), c.ci);
    }
    Clip clip;
    Ed none(Path("a.md"), "x", 1, clip);
    // Without any rows there is nothing to count, and the caret is 0.
    none.state.borrow_mut()->lines.clear();
    EXPECT_EQ(none.ci(), 0u);
}

TEST(EdPut, CaretToCursorClampedToTheNewRows) {
    struct Case {
        std::string_view text;
        std::size_t caret;
        Position cursor;
    };
    // The caret is counted with CR LF already made LF, so in "a\r\nb" a caret of 2 stands before
    // the "b". One past the end goes to the end of the last row.
    const Case cases[] = {
        {"ab\ncd", 0, {0, 0}},  {"ab\ncd", 2, {0, 2}},
        {"ab\ncd", 3, {1, 0}},  {"ab\ncd", 5, {1, 2}},  // the text's end: after the last character
        {"ab\ncd", 99, {1, 2}}, {"ab\n", 3, {1, 0}},
        {"", 4, {0, 0}},        {"a\r\nb", 2, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.caret));
        tevrol::state::EditorState s(tevrol::Lines::from_text("old\nrows\nhere"));
        ed::put(s, c.text, c.caret);
        EXPECT_EQ(s.cursor, c.cursor);
        // Putting a text records no undo step by itself; the tests of edit below check the steps.
        EXPECT_TRUE(s.undo_stack.empty());
    }
}

// The App's text operations: each is one undo step, inside an insert part of the insert's step.
TEST(EdEdit, TextOperationsAreSingleUndoSteps) {
    struct Case {
        std::string name;
        std::string_view text;
        std::u32string before;  // keys before the operation
        ed::TextOp op;
        std::u32string after;  // keys after it
        std::string_view want;
        std::string_view undone;  // after one more undo in Normal mode
    };
    // In the first case a single undo takes back the new row, its list mark and the "b", because
    // all of it belongs to the insert begun with A. In Normal mode the operation is a step of its
    // own.
    const Case cases[] = {
        {"Enter continues a list, inside the insert", "- a", U"A", ed::note_enter(), U"b\x1b", "- a\n- b",
         "- a"},
        {"indent in Normal mode", "- a\n- b", U"j", ed::note_indent(true), U"", "- a\n\t- b", "- a\n- b"},
        {"outdent", "\t- a", U"", ed::note_indent(false), U"", "- a", "\t- a"},
        {"a typographic fix inside an insert", "a", U"A--", ed::smart(ostrel_core::edit::kSmartDashes),
         U"\x1b", "a—", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed e(Path("a.md"), c.text, 1, clip);
        type(e, c.before);
        e.edit(c.op);
        type(e, c.after);
        EXPECT_EQ(text_of(e), c.want);
        type(e, U"u");
        EXPECT_EQ(text_of(e), c.undone);
    }
}

TEST(EdEdit, AFixThatReplacesNothingLeavesTextAndCursor) {
    Clip clip;
    Ed e(Path("a.md"), "ab\ncd", 1, clip);
    e.state.borrow_mut()->cursor = {1, 1};
    e.edit(ed::smart(ostrel_core::edit::kSmartDashes | ostrel_core::edit::kSmartQuotes));
    EXPECT_EQ(text_of(e), "ab\ncd");
    EXPECT_EQ(cursor_of(e), (Position{1, 1}));
}

// The quick check of the typographic fix never skips a fix the full operation would make.
TEST(EdEdit, TheFixsQuickCheckAgreesWithTheFullRun) {
    struct Case {
        std::string_view text;
        Position cursor;  // after the character just typed
        std::string_view want;
    };
    // In the fenced case the quote is code and stays. In "a\n'" the cursor stands before the
    // quote, so no quote has just been typed there.
    const Case cases[] = {
        {"say \"", {0, 5}, "say “"}, {"it'", {0, 3}, "it’"},         {"a --", {0, 4}, "a —"},
        {"ab(c)", {0, 5}, "ab©"},    {"go ->", {0, 5}, "go →"},      {"so...", {0, 5}, "so…"},
        {"plain", {0, 5}, "plain"},  {"```\nx'", {1, 2}, "```\nx'"}, {"a\n'", {1, 0}, "a\n'"},
        {"a'", {3, 0}, "a’"},  // a cursor below the last row stands at the end
    };
    const std::uint32_t all =
        ostrel_core::edit::kSmartQuotes | ostrel_core::edit::kSmartDashes | ostrel_core::edit::kTextReplace;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        Clip clip;
        Ed quick(Path("a.md"), c.text, 1, clip), full(Path("a.md"), c.text, 1, clip);
        quick.state.borrow_mut()->cursor = c.cursor;
        full.state.borrow_mut()->cursor = c.cursor;
        quick.edit(ed::smart(all));
        // Wrapping only the run function leaves the quick check out, so this editor goes through
        // the full operation even where the other may stop early.
        full.edit(ed::TextOp(ed::smart(all).run));
        EXPECT_EQ(text_of(quick), c.want);
        EXPECT_EQ(text_of(full), c.want);
        EXPECT_EQ(cursor_of(quick), cursor_of(full));
    }
}

TEST(EdEdit, TakesASlashCommandOfferedForTheTypedQuery) {
    const std::string text = "x /bol";
    // The offer is made for the caret at 6, the end of "/bol". The editor below has to stand at
    // the same place, which is why it types A before taking the command.
    const std::optional<ostrel_core::edit::Offer> offer =
        ostrel_core::edit::offer(text, ostrel_core::edit::CharPos(6), {});
    ASSERT_TRUE(offer);
    // The number of items stands for "not found", so the assertion after the loop fails when no
    // entry has that label.
    std::size_t bold = offer->items.size();
    for (std::size_t i = 0; i < offer->items.size(); ++i)
        if (offer->items[i].label == "Bold") bold = i;
    ASSERT_LT(bold, offer->items.size());

    Clip clip;
    Ed e(Path("a.md"), text, 1, clip);
    type(e, U"A");
    e.edit(ed::take_slash(*offer, bold));
    EXPECT_EQ(text_of(e), "x ****");
    // The query gives way to two pairs of asterisks with the cursor between them: 2 for "x " and 2
    // for the first pair.
    EXPECT_EQ(cursor_of(e), (Position{0, 4}));
}

// Lines count from zero here: 1 is the row "bb", and 50 ends on the last row, 2. The column goes
// back to 0 as well.
TEST(EdGoToLine, StartOfTheLineClampedToTheLast) {
    Clip clip;
    Ed e(Path("a.md"), "a\nbb\nc", 1, clip);
    e.state.borrow_mut()->cursor = {0, 1};
    e.go_to_line(1);
    EXPECT_EQ(cursor_of(e), (Position{1, 0}));
    e.go_to_line(50);
    EXPECT_EQ(cursor_of(e), (Position{2, 0}));
}

TEST(EdDeathTest, ReadingAnEditorWhileItIsChangedIsAProgramError) {
    Clip clip;
    Ed e(Path("a.md"), "a", 1, clip);
    // The statement runs in a child process, so the abort doesn't end the test run. The guard is
    // still alive when ci() borrows the state again, and the message is matched against what the
    // child prints.
    EXPECT_DEATH(
        {
            auto w = e.state.borrow_mut();
            (void)e.ci();
        },
        "already borrowed");
}

}  // namespace ed_test

namespace ed_test {

// The fix on the cursor's row with the memo's state agrees with the fix over the whole text.
TEST(EdSmartType, AgreesWithTheFixOverTheWholeText) {
    std::string long_fenced;
    // The fence opens at row 100 and is never closed, so row 150 is code and row 50 is prose,
    // though their text is the same.
    for (int i = 0; i < 200; ++i) long_fenced += i == 100 ? "```\n" : "words '\n";
    struct Case {
        std::string name;
        std::string text;
        Position cursor;  // after the character just typed
    };
    // No expected texts are given: the whole-text fix on a second editor decides. The cases differ
    // in what the rows above the cursor, or the start of its own row, make of the character just
    // typed.
    const Case cases[] = {
        {"plain first row", "say \"", {0, 5}},
        {"front matter", "---\ntitle: \"", {1, 8}},
        {"after the front matter", "---\na: b\n---\nx \"", {3, 3}},
        {"a line opening with --- ends it", "---\na\n---x '", {2, 5}},
        {"the opening line itself", "---\nb", {0, 3}},
        {"fenced code", "```\ncode \"", {1, 6}},
        {"after the fence", "```\nx\n```\ny \"", {3, 3}},
        {"the line that opens the fence", "```x'", {0, 5}},
        {"inline code", "a `b'", {0, 5}},
        {"far below an open fence", long_fenced, {150, 7}},
        {"above it", long_fenced, {50, 7}},
    };
    // Long rows are fixed from their last characters alone: the same fixes, at the end of a long row.
    const std::string words =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor ";
    // Puts the cursor behind the last character. The row is the number of line feeds, and the
    // column is counted after conversion to UTF-32, because bytes would place it too far right
    // after "é" or a wide character.
    auto at_end = [](std::string name, std::string text) {
        const std::size_t nl = text.rfind('\n');
        const std::size_t row = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const std::string last = nl == std::string::npos ? text : text.substr(nl + 1);
        return Case{std::move(name), text, {row, tevrol::helper::to_u32(last).size()}};
    };
    // What decides these cases may lie far from the cursor: a backtick at the start of the row, a
    // fence opening the row itself or the rows above it.
    const Case long_cases[] = {
        at_end("a long row, an opening quote", words + "\""),
        at_end("a long row, a closing quote", words + "it'"),
        at_end("a long row, a dash", words + "a --"),
        at_end("a long row, a symbol", words + "(c)"),
        at_end("a long row, an ellipsis", words + "so..."),
        at_end("a long row, an arrow", words + "->"),
        at_end("a long row, wide characters before the quote", words + "\u00e9\u754c\U0001F600 \""),
        at_end("a long row, an odd backtick far back", "a `b " + words + "\""),
        at_end("a long row, an even number of them", "a `b` " + words + "\""),
        at_end("a long row after the front matter", "---\na: b\n---\n" + words + "\""),
        at_end("a long row in front matter", "---\n" + words + "\""),
        at_end("a long row in a fence", "```\n" + words + "\""),
        at_end("a long row opening a fence", "```" + words + "'"),
        at_end("a long row opening with blanks", "   ```" + words + "'"),
    };
    std::vector<Case> every(std::begin(cases), std::end(cases));
    every.insert(every.end(), std::begin(long_cases), std::end(long_cases));
    const std::uint32_t all =
        ostrel_core::edit::kSmartQuotes | ostrel_core::edit::kSmartDashes | ostrel_core::edit::kTextReplace;
    for (const Case& c : every) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed row(Path("a.md"), c.text, 1, clip), whole(Path("a.md"), c.text, 1, clip);
        row.state.borrow_mut()->cursor = c.cursor;
        whole.state.borrow_mut()->cursor = c.cursor;
        ed::smart_type(row, all);
        whole.edit(ed::TextOp(ed::smart(all).run));
        EXPECT_EQ(text_of(row), text_of(whole));
        EXPECT_EQ(cursor_of(row), cursor_of(whole));
    }
}

// The memo follows edits above the row: a fence closed above makes the row prose again.
TEST(EdSmartType, TheMemoFollowsEditsAbove) {
    std::string text;
    // Row 10 opens a fence, so row 250 starts out as code and its quote must stay straight.
    for (int i = 0; i < 300; ++i) text += i == 10 ? "```\n" : "x\n";
    Clip clip;
    Ed e(Path("a.md"), text, 1, clip);
    e.state.borrow_mut()->cursor = {250, 1};
    type(e, U"a'");
    // This first call comes before the edit above on purpose: state remembered from it would be
    // wrong once the fence is closed.
    ed::smart_type(e, ostrel_core::edit::kSmartQuotes);
    EXPECT_EQ(e.state.borrow()->lines[250], U"x'");
    type(e, U"\x1b");
    e.state.borrow_mut()->cursor = {20, 0};
    type(e, U"cc```\x1b");  // row 20 closes the fence
    e.state.borrow_mut()->cursor = {250, 1};
    type(e, U"a'");
    ed::smart_type(e, ostrel_core::edit::kSmartQuotes);
    // Only the quote just typed is turned; the earlier one, typed while the row was code, stays
    // straight.
    EXPECT_EQ(e.state.borrow()->lines[250], U"x'\u2019");
}

TEST(EdJoinedSince, BuildsTheTextFromTheChangedRowsAlone) {
    struct Case {
        std::string name;
        std::u32string keys;  // typed in normal mode from the start of the text
        std::string was;
    };
    // Between them the cases leave equal rows on both sides of the change, on one side or on
    // neither, and the empty rows look alike, so a row could be matched with the wrong neighbour.
    const Case cases[] = {
        {"a middle row changed", U"jjAx\x1b", "a\nb\nc\nd\ne"},
        {"rows added in the middle", U"jjox\ry\x1b", "a\nb\nc\nd\ne"},
        {"rows deleted", U"jd2j", "a\nb\nc\nd\ne"},
        {"the first row", U"ix\x1b", "a\nb"},
        {"the last row", U"GAx\x1b", "a\nb"},
        {"all rows", U"dG", "a\nb\nc"},
        {"one row, empty", U"ix\x1b", ""},
        {"empty rows at the ends", U"jAx\x1b", "\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed e(Path("a.md"), c.was, 1, clip);
        // A copy of the rows from before the keys; joined_since compares it with the current rows
        // and takes the unchanged parts from the old text.
        const tevrol::Lines was = e.state.borrow()->lines;
        type(e, c.keys);
        ed::Cut cut;
        const std::optional<std::string> got = ed::joined_since(e.state.borrow()->lines, was, c.was, cut);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, text_of(e));
    }
    // Edits one after the other, each from the cut the one before left.
    std::string text;
    for (int i = 0; i < 50; ++i) text += "row " + std::to_string(i) + "\n";
    Clip chain_clip;
    Ed chain(Path("a.md"), text, 1, chain_clip);
    // The same cut is passed to every call, unlike in the loop above. The edits jump up and down
    // and add or remove rows, so a place remembered from one edit would be wrong for the next if
    // it weren't brought up to date.
    ed::Cut cut;
    for (std::u32string keys :
         {U"20GAx\x1b", U"Ay\x1b", U"10GAz\x1b", U"40Gdd", U"Go\x1b", U"ggO\x1b", U"25Gox\ry\x1b"}) {
        SCOPED_TRACE(tevrol::helper::to_utf8(keys));
        const tevrol::Lines was = chain.state.borrow()->lines;
        type(chain, keys);
        const std::optional<std::string> got = ed::joined_since(chain.state.borrow()->lines, was, text, cut);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, text_of(chain));
        // The next round needs the old text and the old rows to belong together, so the result
        // becomes the text that the next copy of the rows is compared against.
        text = *got;
    }
    Clip clip;
    Ed e(Path("a.md"), "a\nb\nc", 1, clip);
    const tevrol::Lines was = e.state.borrow()->lines;
    // The CR is written straight into the row because typing it would press Enter and split the
    // row. Both calls below must give no result rather than a wrong text.
    e.state.borrow_mut()->lines.edit(1) = U"b\rc";
    ed::Cut none;
    EXPECT_FALSE(ed::joined_since(e.state.borrow()->lines, was, "a\nb\nc", none)) << "a CR in a changed row";
    EXPECT_FALSE(ed::joined_since(e.state.borrow()->lines, was, "a", none)) << "a text without the old rows";
}

// A long row changed alone is compared around the change only: the change found, applied to the old text,
// gives the rows joined, wherever the row stands, whatever the edit, with characters of several bytes on
// both sides of it, and also when the text's record of the row's change is not known.
TEST(EdJoinedSince, ALongRowChangedAloneGivesTheSameText) {
    // One round adds 10 characters in 15 bytes, so 600 rounds reach the 9000 bytes.
    std::string long_row;
    while (long_row.size() < 9000) long_row += "word é 日本 ";  // 6,000 characters
    struct Case {
        std::string name;
        std::u32string keys;  // typed in normal mode on the long row's start
        bool unrecorded;      // the row replaced whole instead
    };
    const Case cases[] = {
        {"typed at its end", U"Axyz\x1b", false},
        {"a letter of two bytes typed at its end", U"Aé\x1b", false},
        {"typed in its middle", U"2000|iab\x1b", false},
        {"deleted in its middle", U"2500|3x", false},
        {"a character of three bytes replaced", U"3ri\x1b", false},
        {"typed at its start", U"iq\x1b", false},
        {"typed at its end, unrecorded", U"", true},
    };
    // The place decides whether there is a line feed before the row, after it, on both sides or on
    // neither, which shifts the byte offset at which the change has to start.
    for (const std::string_view place : {"first", "middle", "last", "alone"}) {
        const std::string was = place == "first"    ? long_row + "\nb\nc"
                                : place == "middle" ? "a\n" + long_row + "\nc"
                                : place == "last"   ? "a\nb\n" + long_row
                                                    : long_row;
        const std::size_t row = place == "first" || place == "alone" ? 0 : place == "middle" ? 1 : 2;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(place) + ": " + c.name);
            Clip clip;
            Ed e(Path("a.md"), was, 1, clip);
            const tevrol::Lines before = e.state.borrow()->lines;
            e.state.borrow_mut()->cursor = {row, 0};
            type(e, c.keys);
            if (c.unrecorded) {
                auto s = e.state.borrow_mut();
                // Replacing the row as a whole leaves no record of where in it the change was
                // made, so the difference has to be found by comparing.
                s->lines.replace(row, std::u32string(s->lines[row]) + U"é!");
            }
            ed::Cut cut;
            const std::optional<ed::TextChange> got =
                ed::changed_since(e.state.borrow()->lines, before, was, cut);
            ASSERT_TRUE(got);
            std::string applied = was;
            // Offset and length are bytes of the old text. Applying them the way a caller would
            // shows that they are right, without fixing their exact values here.
            applied.replace(got->from, got->removed, got->text);
            EXPECT_EQ(applied, text_of(e));
            // The edits touch a few bytes each, while a result that held the whole row would have
            // about 9,000.
            EXPECT_LT(got->text.size() + got->removed, 16u) << "only the changed bytes";
        }
    }
}

TEST(EdJoinedSince, TheChangeHoldsOnlyTheBytesThatDiffer) {
    struct Case {
        std::string name;
        std::u32string keys;
        std::string was;
        std::size_t from;
        std::size_t removed;
        std::string text;
    };
    // A line feed goes with the row it joins on: opening a row below "b" inserts "\nx" at 3,
    // deleting the last row removes "\nb" from 1, and deleting the first removes "a\n" from 0.
    // Splitting "bc" inserts a single line feed at 2 + 1 = 3.
    const Case cases[] = {
        {"a letter typed", U"jjAx\x1b", "a\nb\nc", 5, 0, "x"},
        {"a letter deleted", U"jx", "a\nbc\nd", 2, 1, ""},
        {"a row opened below the last", U"Gox\x1b", "a\nb", 3, 0, "\nx"},
        {"the last row deleted", U"Gdd", "a\nb", 1, 2, ""},
        {"the first row deleted", U"dd", "a\nb", 0, 2, ""},
        {"a row split", U"jli\r\x1b", "a\nbc\nd", 3, 0, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed e(Path("a.md"), c.was, 1, clip);
        const tevrol::Lines was = e.state.borrow()->lines;
        type(e, c.keys);
        ed::Cut cut;
        const std::optional<ed::TextChange> got = ed::changed_since(e.state.borrow()->lines, was, c.was, cut);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->from, c.from);
        EXPECT_EQ(got->removed, c.removed);
        EXPECT_EQ(got->text, c.text);
        std::string applied = c.was;
        applied.replace(got->from, got->removed, got->text);
        EXPECT_EQ(applied, text_of(e));
    }
}

}  // namespace ed_test
