// Random actions and keys on random texts: nothing may crash or read outside the text (the test build
// runs with sanitizers), and undoing every step gives back the text of the start.
#include <gtest/gtest.h>

#include <random>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions {
namespace {

using state::EditorMode;

// Builds one to six rows of zero to eight characters. A row may be empty, but there is always at
// least one, so a text without rows can only come from later edits. Blanks, brackets, a quote and
// characters of more than one UTF-8 byte are mixed in.
Lines random_text(std::mt19937& rng) {
    static const std::u32string alphabet = U"ab (){}[]. \t_\"é界";
    std::vector<Line> rows(1 + rng() % 6);
    for (auto& r : rows) {
        std::size_t n = rng() % 9;
        for (std::size_t i = 0; i < n; ++i) r.push_back(alphabet[rng() % alphabet.size()]);
    }
    return Lines(std::move(rows));
}

// The count runs from 0 to 3, so zero counts are tried too. Count and character are drawn even for
// actions that ignore them.
Action random_action(std::mt19937& rng) {
    std::size_t n = rng() % 4;
    char32_t ch = U"a( )x"[rng() % 5];
    // Forty equally likely values: 0 to 38 have a case and 39 alone falls to the default. A new
    // case has to raise the modulus, or it takes the place of the default.
    switch (rng() % 40) {
        case 0:
            return MoveForward{n};
        case 1:
            return MoveBackward{n};
        case 2:
            return MoveUp{n};
        case 3:
            return MoveDown{n};
        case 4:
            return MoveWordForward{n};
        case 5:
            return MoveWordForwardToEndOfWord{n};
        case 6:
            return MoveWordBackward{n};
        case 7:
            return MoveToMatchinBracket{};
        case 8:
            return MoveParagraphForward{};
        case 9:
            return MoveParagraphBackward{};
        case 10:
            return FindForward{ch};
        case 11:
            return InsertChar{ch};
        case 12:
            return InsertText{"x\ny"};
        case 13:
            return LineBreak{n};
        case 14:
            return AppendNewline{n};
        case 15:
            return InsertNewline{n};
        case 16:
            return RemoveChar{n};
        case 17:
            return DeleteChar{n};
        case 18:
            return DeleteCharForward{n};
        case 19:
            return DeleteLine{n};
        case 20:
            return DeleteToFirstCharOfLine{};
        case 21:
            return DeleteToEndOfLine{};
        case 22:
            return DeleteWordForward{n};
        case 23:
            return DeleteWordEnd{n};
        case 24:
            return DeleteWordBackward{n};
        case 25:
            return DeleteTillForward{ch};
        case 26:
            return ChangeFindForward{ch};
        case 27:
            return DeleteSelection{};
        case 28:
            return JoinLineWithLineBelow{};
        case 29:
            return DeleteInnerBetween{U'(', U')'};
        case 30:
            return ChangeInnerWord{};
        case 31:
            return SelectLine{};
        case 32:
            return Paste{};
        case 33:
            return PasteBefore{};
        case 34:
            return PasteOverSelection{};
        case 35:
            return CopySelection{};
        case 36:
            return SwitchMode{static_cast<EditorMode>(rng() % 4)};
        case 37:
            // Zero becomes "no count" here, so a repeat with an explicit zero is not drawn;
            // state_test.cpp covers it.
            return RepeatLastChange{n ? std::optional<std::size_t>(n) : std::nullopt};
        case 38:
            return MovePageDown{};
        default:
            return ReplaceChar{ch};
    }
}

// The seed is fixed, so a failure repeats. One generator serves all rounds, so a failing round is
// reached only by running those before it.
TEST(RandomEdits, NeverBreakTheTextAndUndoAllTheWayBack) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        state::EditorState s(random_text(rng));
        const Lines start = s.lines;
        // The stack drops its oldest snapshots beyond the limit, and the snapshot of the start is
        // the oldest. With a low limit the undo loop could not get back to the start.
        s.undo_stack.limit = 1000;
        s.view.lines_shown = rng() % 5;
        // Typing takes no snapshot of its own (the switch into Insert mode does); one at the start
        // covers text typed in the other modes.
        s.capture();
        for (int step = 0; step < 60; ++step) {
            // The position may lie outside the text: with three rows, row 3 or 4 and columns up to
            // 11 can come up. The braces evaluate left to right, so the row is always drawn first.
            if (rng() % 7 == 0) s.cursor = {rng() % (s.lines.size() + 2), rng() % 12};
            // The draw comes before the mode check, so the generator advances in every mode. Start
            // and end are drawn independently and may be in reverse order or one row past the end.
            if (rng() % 9 == 0 && s.mode == EditorMode::Visual)
                s.selection = state::Selection{std::nullopt,
                                               {rng() % (s.lines.size() + 1), rng() % 10},
                                               {rng() % (s.lines.size() + 1), rng() % 10},
                                               rng() % 2 == 0};
            if (rng() % 11 == 0) s.clip->set_text(rng() % 2 ? "\nrow" : "ab\ncd");
            // Recording matters here: it gives a later RepeatLastChange something to repeat.
            s.execute_recorded(random_action(rng));
        }
        while (!s.undo_stack.empty()) s.undo();
        // Only the text is compared, not the cursor. The loop before this ends only because undo
        // takes snapshots off the stack.
        ASSERT_EQ(s.lines.text(), start.text()) << "round " << round;
    }
}

// Goes through the key handler instead of running actions directly, so counts and unfinished key
// sequences arise from whichever keys happen to follow each other.
TEST(RandomEdits, RandomKeys) {
    std::mt19937 rng(99);
    const char* keys[] = {"i",    "a",     "A",     "o",     "O",     "I",      "x",       "<Esc>", "<Enter>",
                          "<BS>", "<Del>", "<C-w>", "<C-u>", "<C-k>", "<Left>", "<Right>", "<Up>",  "<Down>",
                          "/",    "b",     "n",     "N",     "u",     "<C-r>",  ".",       "3",     "0",
                          "v",    "V",     "p",     "y",     "d",     "<Tab>",  "<A-f>",   "<A-b>", "é"};
    for (int round = 0; round < 100; ++round) {
        testing::Editor e("");
        // The rows are put in directly, without parsing for a cursor mark; the cursor stays where
        // the empty text left it.
        e.state.lines = random_text(rng);
        for (int step = 0; step < 200; ++step) e.type(keys[rng() % std::size(keys)]);
        // Equality is allowed: a text without rows has size 0, and its cursor row is then 0 as
        // well.
        EXPECT_LE(e.state.cursor.row, e.state.lines.size());
    }
}

}  // namespace
}  // namespace tevrol::actions
