/*
 * Runs editing actions on small texts with the cursor written as | and checks the text, cursor,
 * clipboard and undo snapshots they leave. Table rows go through `run`, which builds a fresh
 * editor for each, so no row sees what another left. Tests that look at the mode, need a selection
 * or run several actions on one state set up their own editor.
 */
#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions {
namespace {

using state::EditorMode;
using testing::Editor;

const EditorMode N = EditorMode::Normal, I = EditorMode::Insert;

// Fields are filled in order, so a row that expects another number of snapshots has to spell out
// `clip` as well. The default of `clip` must stay the text `run` puts on the clipboard, or rows
// whose action writes nothing there would fail.
struct Case {
    const char* name;
    const char* text;
    EditorMode mode;
    Action action;
    const char* want;
    const char* clip = "<untouched>";  // the clipboard afterwards
    std::size_t snapshots = 1;         // undo snapshots taken
};

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    Editor e(c.text);
    e.state.mode = c.mode;
    e.state.clip->set_text("<untouched>");
    Action a = c.action;
    a.execute(e.state);
    EXPECT_EQ(e.text(), c.want);
    EXPECT_EQ(e.state.clip->get_text(), c.clip);
    EXPECT_EQ(e.state.undo_stack.size(), c.snapshots);
}

TEST(Edit, Inserts) {
    // A snapshot does not follow from a changed text: a typed character takes none, while
    // AppendNewline takes one even with count 0. LineBreak{3} in "ab|c" leaves two empty rows
    // between ab and c, and the cursor moves along with c.
    const Case cases[] = {
        {"character", "a|b", I, InsertChar{U'x'}, "ax|b", "<untouched>", 0},
        {"character past the end lands before the last", "ab|>7", I, InsertChar{U'x'}, "ax|b", "<untouched>",
         0},
        {"line feed breaks the line", "a|b", I, InsertChar{U'\n'}, "a\n|b", "<untouched>", 0},
        {"text with line feeds", "a|b", I, InsertText{"x\ny"}, "ax\ny|b"},
        {"empty text", "a|b", I, InsertText{""}, "a|b", "<untouched>", 0},
        {"line break at column 0 inserts above", "|abc", I, LineBreak{1}, "\n|abc", "<untouched>", 0},
        {"line break with count", "ab|c", I, LineBreak{3}, "ab\n\n\n|c", "<untouched>", 0},
        {"line break past the end", "abc|", I, LineBreak{1}, "abc\n|", "<untouched>", 0},
        {"line break count 0", "ab|c", I, LineBreak{0}, "ab|c", "<untouched>", 0},
        {"append newline", "a\nb\nc\nd|d\ne", N, AppendNewline{2}, "a\nb\nc\ndd\n\n|\ne"},
        {"append newline count 0 only moves to column 0", "a|b", N, AppendNewline{0}, "|ab"},
        {"insert newline above", "a\nb|c", N, InsertNewline{1}, "a\n|\nbc", "<untouched>", 0},
        {"insert newline refuses huge counts", "a|b", N, InsertNewline{2'000'000}, "a|b", "<untouched>", 0},
    };
    for (const auto& c : cases) run(c);
}

TEST(Edit, Deletions) {
    // RemoveChar{5} on the d of "abcd" empties the row: in Normal mode the cursor falls back onto
    // the character before, so the count goes on leftwards. In Insert mode it stays behind the end
    // and nothing goes. DeleteLine{3} removes b, c and d, but the clipboard keeps only "\nd". A
    // backspace with nothing to delete still takes a snapshot; a find without a match does not.
    const Case cases[] = {
        {"remove char with count", "a|bcd", N, RemoveChar{2}, "a|d"},
        {"remove char to an empty line", "abc|d", N, RemoveChar{5}, "|"},
        {"remove char at the end in Insert mode", "abcd|", I, RemoveChar{1}, "abcd|"},
        {"backspace", "ab|c", I, DeleteChar{1}, "a|c"},
        {"backspace joins at column 0", "ab\n|cd", I, DeleteChar{1}, "ab|cd"},
        {"backspace at the start", "|ab", I, DeleteChar{1}, "|ab"},
        {"backspace count 0 still snapshots", "ab|c", I, DeleteChar{0}, "ab|c"},
        {"delete forward joins at the end", "ab|\ncd", I, DeleteCharForward{1}, "ab|cd"},
        {"delete forward", "a|bc", N, DeleteCharForward{2}, "a|"},
        {"delete line yanks the last removed", "a\n|b\nc\nd\ne", N, DeleteLine{3}, "a\n|e", "\nd"},
        {"delete the only line leaves no lines", "a|b", N, DeleteLine{1}, "|", "\nab"},
        {"delete to first character", "  foo| bar", I, DeleteToFirstCharOfLine{}, "  | bar", "foo"},
        {"delete to first character from before it", "  |foo", I, DeleteToFirstCharOfLine{}, "|foo", "  "},
        {"delete to end of line", "ab|cd", N, DeleteToEndOfLine{}, "a|b", "cd"},
        {"delete to end of line in Insert mode", "ab|cd", I, DeleteToEndOfLine{}, "ab|", "cd"},
        {"delete to end of line at the end", "abcd|", I, DeleteToEndOfLine{}, "abcd|", "<untouched>", 0},
        {"word forward takes the blank", "|foo bar", N, DeleteWordForward{1}, "|bar", "foo "},
        {"word forward keeps trailing blanks", "|foo  ", N, DeleteWordForward{1}, "|  ", "foo"},
        {"word forward on blanks", "|   foo", N, DeleteWordForward{1}, "|foo", "   "},
        {"word forward on an empty line joins", "|\nab", N, DeleteWordForward{1}, "|ab"},
        {"big word forward", "|a.b c", N, DeleteBigWordForward{1}, "|c", "a.b "},
        {"word end", "|foo bar", N, DeleteWordEnd{1}, "| bar", "foo"},
        {"word backward", "foo bar|", I, DeleteWordBackward{1}, "foo |", "bar"},
        {"word backward joins at column 0", "ab\n|cd", I, DeleteWordBackward{1}, "ab|cd"},
        {"find forward", "|abcabc", N, DeleteFindForward{U'c'}, "|abc", "abc"},
        {"till forward", "|abcabc", N, DeleteTillForward{U'c'}, "|cabc", "ab"},
        {"find forward not found", "|abc", N, DeleteFindForward{U'z'}, "|abc", "<untouched>", 0},
        {"join with the line below", "a|b\ncd", N, JoinLineWithLineBelow{}, "a|bcd"},
        {"join on the last line", "a|b", N, JoinLineWithLineBelow{}, "a|b", "<untouched>", 0},
        {"replace char", "a|bc", N, ReplaceChar{U'x'}, "a|xc"},
        {"replace char on an empty line", "|", N, ReplaceChar{U'x'}, "|", "<untouched>", 0},
    };
    for (const auto& c : cases) run(c);
}

TEST(Edit, Selections) {
    // With the cursor inside, the pair stays and "a, b" goes; on the opening one, that character
    // goes too, leaving "f)". Without a closing one, text, clipboard and undo stay as they were.
    const Case cases[] = {
        {"inner word on punctuation", "foo|.bar", N, DeleteInnerWord{}, "foo|bar", "."},
        {"inner word", "f|oo bar", N, DeleteInnerWord{}, "| bar", "foo"},
        {"inner between", "f(a|, b)", N, DeleteInnerBetween{U'(', U')'}, "f(|)", "a, b"},
        {"inner between on the opening one", "f|(a, b)", N, DeleteInnerBetween{U'(', U')'}, "f|)", "(a, b"},
        {"inner between without a closing one", "f(a|, b", N, DeleteInnerBetween{U'(', U')'}, "f(a|, b",
         "<untouched>", 0},
        {"change find forward not found", "|abc", N, ChangeFindForward{U'z'}, "|abc", "<untouched>", 0},
    };
    for (const auto& c : cases) run(c);
}

TEST(Edit, ChangesEndInInsertModeWithoutACapturedInsert) {
    Editor e("|foo bar");
    Action(ChangeWordEnd{1}).execute(e.state);
    EXPECT_EQ(e.text(), "| bar");
    EXPECT_EQ(e.state.mode, EditorMode::Insert);
    EXPECT_FALSE(e.state.insert_captured);
    Editor f("|abc");
    // Nothing found means nothing deleted and no switch to Insert, so the keys that follow are
    // still commands.
    Action(ChangeFindForward{U'z'}).execute(f.state);
    EXPECT_EQ(f.state.mode, EditorMode::Normal);
}

TEST(Edit, SelectActions) {
    Editor e("ab\nc|d");
    Action(SelectLine{}).execute(e.state);
    EXPECT_EQ(e.state.mode, EditorMode::Visual);
    EXPECT_EQ(e.state.selection, (state::Selection{Position{1, 0}, {1, 0}, {1, 1}, true}));
    Editor f("x f(a|, b)");
    Action(SelectInnerBetween{U'(', U')'}).execute(f.state);
    // In "x f(a, b)" the a stands on column 4 and the b on 7, both included. Unlike SelectLine,
    // this does not end in Visual mode.
    EXPECT_EQ(f.state.selection, (state::Selection{std::nullopt, {0, 4}, {0, 7}, false}));
    EXPECT_EQ(f.state.mode, EditorMode::Normal);
    Editor q("a \"|\" b");
    Action(SelectInnerBetween{U'"', U'"'}).execute(q.state);
    EXPECT_EQ(q.state.selection, (state::Selection{std::nullopt, {0, 3}, {0, 3}, false}));
    Editor w("x fo|o.b");
    Action(SelectInnerBigWord{}).execute(w.state);
    // A big word runs on over punctuation: foo.b covers columns 2 to 6.
    EXPECT_EQ(w.state.selection, (state::Selection{std::nullopt, {0, 2}, {0, 6}, false}));
}

TEST(Edit, SingleLineEditorKeepsOneLine) {
    Editor e("a|b");
    e.state.view.single_line = true;
    e.state.mode = EditorMode::Insert;
    // All five run on one editor, so the single comparison at the end shows that none of them
    // changed the text.
    for (Action a : {Action(InsertChar{U'\n'}), Action(InsertChar{U'\r'}), Action(LineBreak{1}),
                     Action(AppendNewline{1}), Action(InsertNewline{1})})
        a.execute(e.state);
    // Text still goes in, with the pair \r\n turned into one blank.
    Action(InsertText{"x\r\ny"}).execute(e.state);
    EXPECT_EQ(e.text(), "ax y|b");
}

TEST(Edit, DeleteSelectionPutsTheCursorOnTheEarlierEnd) {
    Editor e("ab\ncd\nef\ngh");
    e.state.mode = EditorMode::Visual;
    // Line-wise, so the columns do not count: rows 1 and 2 go whole. Only ab and gh remain, so the
    // cursor cannot stay on row 2 and moves to row 1.
    e.state.selection = state::Selection{Position{2, 0}, {2, 0}, {1, 1}, true};
    e.state.cursor = {2, 1};
    Action(DeleteSelection{}).execute(e.state);
    EXPECT_EQ(e.text(), "ab\n|gh");
    EXPECT_EQ(e.state.clip->get_text(), "\ncd\nef");
    EXPECT_FALSE(e.state.selection);
}

}  // namespace
}  // namespace tevrol::actions
