/*
 * Checks how text gets from the buffer to the clipboard and back: selections copied or taken out,
 * and the copy and paste actions run on an editor whose cursor is written as | in the text. Both
 * directions share one convention: text that begins with a line feed stands for whole rows, and
 * pasting puts it in as rows unless the clipboard declares itself charwise. Tests set up the state
 * first, then execute the action and compare.
 */
#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/actions/edit.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions {
namespace {

using state::EditorMode;
using state::Selection;
using testing::Editor;

// A clipboard that says its content is to be put as characters.
class CharwiseClipboard final : public clipboard::ClipboardTrait {
  public:
    void set_text(std::string t) override { text = std::move(t); }
    std::string get_text() override { return text; }
    bool charwise() override { return true; }
    std::string text;
};

TEST(Selection, ExtractAndCopyTakeTheOrderedRange) {
    struct Case {
        const char* name;
        Selection sel;
        const char* left;
        const char* taken;
    };
    // Ends are row and column, both included: {0,1} to {1,0} takes "1", the break and "b", and
    // joins what is left to "a2". A row taken whole leaves no empty row behind.
    const Case cases[] = {
        {"line-wise rows 1 and 2", {Position{1, 0}, {1, 0}, {2, 0}, true}, "a1\nd4", "\nb2\nc3"},
        {"char-wise whole row", {std::nullopt, {0, 0}, {0, 1}, false}, "b2\nc3\nd4", "a1"},
        {"char-wise across rows", {std::nullopt, {0, 1}, {1, 0}, false}, "a2\nc3\nd4", "1\nb"},
        {"ends in reverse", {std::nullopt, {1, 0}, {0, 1}, false}, "a2\nc3\nd4", "1\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = Lines::from_text("a1\nb2\nc3\nd4");
        // Copied first, because extracting removes the text from `lines`.
        EXPECT_EQ(edit::joined(c.sel.copy_from(lines)), c.taken);
        EXPECT_EQ(edit::joined(c.sel.extract_from(lines)), c.taken);
        EXPECT_EQ(lines.text(), c.left);
    }
}

TEST(Paste, PutsTheClipboardBeforeOrAfterTheCursor) {
    struct Case {
        const char* name;
        const char* text;
        EditorMode mode;
        const char* clip;
        bool before;
        const char* want;
    };
    // The cursor ends on the last character put in: after the a of "ab", "xy" fills columns 1 and
    // 2 and the cursor stands on column 2. A line feed further on in the text only breaks the row.
    const Case cases[] = {
        {"after, characters", "|ab", EditorMode::Normal, "xy", false, "ax|yb"},
        {"before, characters", "|ab", EditorMode::Normal, "xy", true, "x|yab"},
        {"after, characters on an empty line", "|", EditorMode::Normal, "xy", false, "x|y"},
        {"after, characters with a line feed", "a|b", EditorMode::Normal, "x\ny", false, "abx\n|y"},
        {"after, line-wise", "|ab\ncd", EditorMode::Normal, "\nfoo", false, "ab\nfo|o\ncd"},
        {"after, line-wise on the last row goes above it", "ab\n|cd", EditorMode::Normal, "\nfoo", false,
         "ab\nfo|o\ncd"},
        {"after, line-wise on the last row in Insert mode", "ab\n|cd", EditorMode::Insert, "\nfoo", false,
         "ab\ncd\nfo|o"},
        {"before, line-wise", "ab\n|cd", EditorMode::Normal, "\nfoo\nbar", true, "ab\nfoo\nba|r\ncd"},
        {"only a line feed", "|ab", EditorMode::Normal, "\n", true, "|\nab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(c.text);
        e.state.mode = c.mode;
        e.state.clip->set_text(c.clip);
        Action a = c.before ? Action(PasteBefore{}) : Action(Paste{});
        a.execute(e.state);
        EXPECT_EQ(e.text(), c.want);
        EXPECT_EQ(e.state.undo_stack.size(), 1u);
    }
}

TEST(Paste, EmptyClipboardChangesNothing) {
    Editor e("a|b");
    e.state.clip->set_text("");
    Action(Paste{}).execute(e.state);
    EXPECT_EQ(e.text(), "a|b");
    // No snapshot either, or an undo would appear to do nothing.
    EXPECT_TRUE(e.state.undo_stack.empty());
}

TEST(Paste, CharwiseClipboardBreaksTheLineInstead) {
    Editor e("a|b");
    auto clip = std::make_unique<CharwiseClipboard>();
    // The leading line feed would otherwise make this a row of its own; here it goes in after b
    // and breaks the row there.
    clip->text = "\nx";
    e.state.set_clipboard(std::move(clip));
    Action(Paste{}).execute(e.state);
    EXPECT_EQ(e.text(), "ab\n|x");
}

TEST(Paste, OverSelectionKeepsTheClipboard) {
    Editor e("|abc def");
    e.state.mode = EditorMode::Visual;
    e.state.clip->set_text("XY");
    e.state.selection = Selection{std::nullopt, {0, 0}, {0, 2}, false};
    Action(PasteOverSelection{}).execute(e.state);
    EXPECT_EQ(e.text(), "X|Y def");
    EXPECT_EQ(e.state.clip->get_text(), "XY");
    // Columns of the new text "XY def", where def begins at 3, not at 4 as before the first paste.
    e.state.selection = Selection{std::nullopt, {0, 3}, {0, 5}, false};
    Action(PasteOverSelection{}).execute(e.state);
    EXPECT_EQ(e.text(), "XY X|Y");
}

TEST(Copy, SelectionAndLine) {
    Editor e("ab\n|cd");
    // The start lies after the end; put in order they take b, the break and cd.
    e.state.selection = Selection{std::nullopt, {1, 1}, {0, 1}, false};
    Action(CopySelection{}).execute(e.state);
    EXPECT_EQ(e.state.clip->get_text(), "b\ncd");
    EXPECT_FALSE(e.state.selection);
    EXPECT_EQ(e.text(), "ab\n|cd");
    Editor empty("a\n|\nb");
    Action(CopyLine{}).execute(empty.state);
    // An empty row copies as the line feed alone, which pastes back as an empty row.
    EXPECT_EQ(empty.state.clip->get_text(), "\n");
}

}  // namespace
}  // namespace tevrol::actions
