/*
 * Covers the parts of the editor state that outlive a single action: undo and redo snapshots, the
 * mode, the last selection, the last change with its typed text, and the clipboard. Tests edit the
 * state by hand, type keys or run actions. Action::execute just runs the action, while
 * execute_recorded also keeps a change for a later repeat. Edits made by hand take no snapshot, so
 * those tests call capture first.
 */
#include "tevrol/state/state.hpp"

#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::state {
namespace {

using namespace actions;
using testing::Editor;

// The loop captures columns 0 to 100, which is one snapshot too many. The one with column 0 is
// dropped, leaving 1 at the front and 100 at the back. Equal texts are still stacked.
TEST(Undo, KeepsTheNewestHundredSnapshots) {
    EditorState s(Lines{U"a"});
    for (int i = 0; i < 101; ++i) {
        s.cursor.col = static_cast<std::size_t>(i);
        s.capture();
    }
    ASSERT_EQ(s.undo_stack.size(), 100u);
    EXPECT_EQ(s.undo_stack.states.front().cursor.col, 1u);
    EXPECT_EQ(s.undo_stack.states.back().cursor.col, 100u);
}

// Undo saves the current text and cursor for redo, and redo in turn puts a snapshot back on the
// undo stack, hence the final size of 1.
TEST(Undo, RestoresTextAndTheCursorOfSnapshotTime) {
    Editor e("ab|c");
    e.state.capture();
    e.state.lines.edit(0) = U"xyz";
    e.state.cursor = {0, 0};
    e.state.undo();
    EXPECT_EQ(e.text(), "ab|c");
    e.state.redo();
    EXPECT_EQ(e.text(), "|xyz");
    EXPECT_EQ(e.state.undo_stack.size(), 1u);
}

// The new capture discards the undone "b", so the redo that follows has nothing to restore.
TEST(Undo, CaptureAfterUndoEmptiesTheRedoStack) {
    Editor e("|a");
    e.state.capture();
    e.state.lines.edit(0) = U"b";
    e.state.undo();
    ASSERT_EQ(e.state.redo_stack.size(), 1u);
    e.state.capture();
    EXPECT_TRUE(e.state.redo_stack.empty());
    e.state.redo();
    EXPECT_EQ(e.text(), "|a");
}

// The two upper snapshots already hold "b", the current text. One undo passes over both and
// restores "a", so the user never sees an undo that changes nothing.
TEST(Undo, SkipsSnapshotsEqualToTheText) {
    Editor e("|a");
    e.state.capture();
    e.state.lines.edit(0) = U"b";
    e.state.capture();
    e.state.capture();
    e.state.undo();
    EXPECT_EQ(e.text(), "|a");
    EXPECT_TRUE(e.state.undo_stack.empty());

    // Here every snapshot equals the text. Undo uses them all up, leaves the moved cursor where it
    // is and adds nothing to redo.
    Editor same("|a");
    same.state.capture();
    same.state.capture();
    same.state.cursor.col = 1;
    same.state.undo();
    EXPECT_EQ(same.text(), "a|");
    EXPECT_TRUE(same.state.undo_stack.empty());
    EXPECT_TRUE(same.state.redo_stack.empty());
}

// The switch into Insert mode takes the only snapshot, so one "u" removes all three letters.
// Escape steps the cursor back from column 4 to 3.
TEST(Undo, AnInsertIsOneStep) {
    Editor e("x|y");
    e.type("iabc<Esc>");
    EXPECT_EQ(e.text(), "xab|cy");
    e.type("u");
    EXPECT_EQ(e.text(), "x|y");
    e.type("<C-r>");
    EXPECT_EQ(e.text(), "xab|cy");  // the cursor of the moment of the undo
}

// The change takes the first snapshot and the backspace the second. In an insert opened by a
// change, one undo therefore need not go back to before the change.
TEST(Undo, BackspaceInAnInsertOpenedByAChangeTakesItsOwnSnapshot) {
    Editor e("|foo bar");
    e.state.execute_recorded(ChangeWordEnd{1});
    e.type("xy<BS>z<Esc>");
    EXPECT_EQ(e.text(), "x|z bar");
    EXPECT_EQ(e.state.undo_stack.size(), 2u);
}

// The column is clamped by the rules of the mode being left. Column 9 on "abcd" becomes 3 when
// leaving Normal mode, although Insert mode allows 4. Only the switch from Normal into Insert mode
// adds a snapshot here.
TEST(SwitchModeTest, ClampsAndStepsBack) {
    struct Case {
        const char* name;
        const char* text;
        EditorMode from, to;
        const char* want;
        std::size_t snapshots;
    };
    const Case cases[] = {
        {"Insert to Normal at column 0", "|abcd", EditorMode::Insert, EditorMode::Normal, "|abcd", 0},
        {"Insert to Normal at the line end", "abcd|", EditorMode::Insert, EditorMode::Normal, "abc|d", 0},
        {"Normal clamps by the old mode", "abcd|>9", EditorMode::Normal, EditorMode::Insert, "abc|d", 1},
        {"Insert from Insert takes no snapshot", "a|b", EditorMode::Insert, EditorMode::Insert, "a|b", 0},
        {"Insert from Search takes no snapshot", "a|b", EditorMode::Search, EditorMode::Insert, "a|b", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(c.text);
        e.state.mode = c.from;
        Action(SwitchMode{c.to}).execute(e.state);
        EXPECT_EQ(e.text(), c.want);
        EXPECT_EQ(e.state.mode, c.to);
        EXPECT_EQ(e.state.undo_stack.size(), c.snapshots);
    }
}

// Only the column is reset; the row stays at 5, so code that runs after a switch must still check
// it.
TEST(SwitchModeTest, RowPastTheEndGivesColumnZero) {
    Editor e("ab");
    e.state.cursor = {5, 5};
    Action(SwitchMode{EditorMode::Visual}).execute(e.state);
    EXPECT_EQ(e.state.cursor, (Position{5, 0}));
}

// The last selection is stored together with the cursor as it was on leaving. Cursor and selection
// end are both moved by hand here, since no motion runs to keep them in step.
TEST(SwitchModeTest, LeavingVisualKeepsTheSelectionForReselect) {
    Editor e("a|bc");
    e.type("v");
    ASSERT_TRUE(e.state.selection);
    e.state.cursor.col = 2;
    e.state.selection->end = {0, 2};
    e.type("<Esc>");
    EXPECT_FALSE(e.state.selection);
    ASSERT_TRUE(e.state.last_selection);
    EXPECT_EQ(e.state.last_selection->first->start, (Position{0, 1}));
    EXPECT_EQ(e.state.last_selection->second, (Position{0, 2}));
}

// The repeat replays the deletion, the typed "xy" and the return to Normal mode: "bar" at column 3
// becomes "xy" and the cursor ends on the "y".
TEST(Repeat, RepeatsTheLastChangeWithItsTypedText) {
    Editor e("|foo bar baz");
    e.state.execute_recorded(ChangeWordEnd{1});
    e.type("xy<Esc>");
    EXPECT_EQ(e.text(), "x|y bar baz");
    e.state.cursor = {0, 3};
    e.type(".");
    EXPECT_EQ(e.text(), "xy x|y baz");
    EXPECT_EQ(e.state.mode, EditorMode::Normal);

    Editor i("a|b");
    i.type("ix<Esc>");
    EXPECT_EQ(i.text(), "a|xb");
    i.type(".");
    EXPECT_EQ(i.text(), "a|xxb");
    // A repeated insert is a single undo step, just like the typed one.
    i.type("u");
    EXPECT_EQ(i.text(), "a|xb");
}

// The count 5 is stored in the recorded change, so the plain "." afterwards asks for five again
// and takes the four characters left.
TEST(Repeat, CountReplacesTheRecordedCountWhenSomethingChanged) {
    Editor e("|abcdefghij");
    e.state.execute_recorded(DeleteCharForward{1});
    e.type("5.");
    EXPECT_EQ(e.text(), "|ghij");
    e.type(".");
    EXPECT_EQ(e.text(), "|");
    EXPECT_EQ(e.state.last_change->get<DeleteCharForward>()->count, 5u);
}

// One character is left in the first half, so counts of 1 and 2 would look alike. The second half
// therefore reads the count that was stored.
TEST(Repeat, ZeroCountsAsOne) {
    Editor e("|abc");
    e.state.execute_recorded(DeleteCharForward{2});
    Action(RepeatLastChange{0}).execute(e.state);
    EXPECT_EQ(e.text(), "|");
    Editor f("|abc");
    f.state.execute_recorded(DeleteCharForward{2});
    f.state.execute_recorded(RepeatLastChange{0});
    EXPECT_EQ(f.state.last_change->get<DeleteCharForward>()->count, 1u);
}

TEST(Repeat, NothingRecordedDoesNothing) {
    Editor e("a|b");
    e.type(".");
    EXPECT_EQ(e.text(), "a|b");
}

TEST(Repeat, AChangeThatChangedNothingKeepsThePreviousOne) {
    Editor e("a|b");
    e.state.execute_recorded(DeleteCharForward{1});
    e.state.execute_recorded(JoinLineWithLineBelow{});  // no line below
    EXPECT_EQ(e.state.last_change->kind(), Kind::DeleteCharForward);
}

// The deletion itself still runs in Search mode; only the recording is left out.
TEST(Repeat, SearchModeChangesAreNotRecorded) {
    Editor e("a|b");
    e.state.mode = EditorMode::Search;
    e.state.execute_recorded(DeleteCharForward{1});
    EXPECT_EQ(e.text(), "a|");
    EXPECT_FALSE(e.state.last_change);
}

// The mode is set directly, so no recorded change opened this insert. Its text is not kept, and
// "." repeats the earlier deletion alone.
TEST(Repeat, InsertWithoutARecordedChangeLeavesNoTypedText) {
    Editor e("a|b");
    e.state.execute_recorded(DeleteCharForward{1});
    e.state.mode = EditorMode::Insert;
    e.type("xyz<Esc>");
    EXPECT_FALSE(e.state.last_insert);
    e.state.lines.edit(0) = U"abc";
    e.state.cursor = {0, 0};
    e.type(".");
    EXPECT_EQ(e.text(), "|bc");
}

// The three recorded actions are "x", the move right and "y"; Escape is not counted. Replayed at
// column 0 they give "x", step over the old "x", then add "y".
TEST(Repeat, EveryActionOfAnInsertJoinsTheRecording) {
    Editor e("|ab");
    e.type("ix<Right>y<Esc>");
    EXPECT_EQ(e.text(), "xa|yb");
    ASSERT_TRUE(e.state.last_insert);
    EXPECT_EQ(e.state.last_insert->size(), 3u);
    e.state.cursor = {0, 0};
    e.type(".");
    EXPECT_EQ(e.text(), "xx|yayb");
}

TEST(Repeat, ScreenColumnSurvivesOnlyScreenRowMoves) {
    using vim::motion::Motion;
    using vim::motion::MotionKey;
    Editor e("ab");
    e.state.screen_column = 7;
    e.state.execute_recorded(Move{std::nullopt, Motion::keyed(MotionKey::ScreenDown)});
    e.state.execute_recorded(Move{std::nullopt, Motion::keyed(MotionKey::ScreenUp)});
    EXPECT_EQ(e.state.screen_column, 7u);
    e.state.execute_recorded(MoveForward{1});
    EXPECT_FALSE(e.state.screen_column);
}

// Copies of the action share one function object. Its two edits are undone together, undo does not
// call it again, and it does not become the last change.
TEST(CallbackTest, IsOneUndoStepAndSharedBetweenCopies) {
    Editor e("|ab");
    int calls = 0;
    Action cb = Callback{std::make_shared<std::function<void(EditorState&)>>([&](EditorState& s) {
        ++calls;
        s.lines.edit(0) += U"cd";
        s.lines.push_back(U"ef");
    })};
    Action copy = cb;
    EXPECT_EQ(cb.get<Callback>()->fn, copy.get<Callback>()->fn);
    e.state.execute_recorded(copy);
    EXPECT_EQ(e.state.lines.text(), "abcd\nef");
    EXPECT_FALSE(e.state.last_change);
    e.state.undo();
    EXPECT_EQ(e.state.lines.text(), "ab");
    EXPECT_EQ(calls, 1);
}

// The named borrow must live to the end of the block, because get_text borrows as well and has to
// meet it. The block runs in a child process, so the test itself survives.
TEST(ClipboardTest, SecondBorrowIsFatal) {
    clipboard::Clip clip(std::make_unique<clipboard::InternalClipboard>());
    EXPECT_DEATH(
        {
            auto b = clip.borrow();
            clip.get_text();
        },
        "already borrowed");
}

// Only the state's pointer changes; whoever holds the old one keeps the old clipboard and does not
// see the new text.
TEST(ClipboardTest, SetClipboardReplacesTheSharedObject) {
    EditorState s(Lines{U"a"});
    auto before = s.clip;
    s.set_clipboard(std::make_unique<clipboard::InternalClipboard>());
    EXPECT_NE(s.clip, before);
    s.clip->set_text("x");
    EXPECT_EQ(before->get_text(), "");
}

}  // namespace
}  // namespace tevrol::state
