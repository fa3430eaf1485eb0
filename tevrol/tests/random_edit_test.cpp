// Random actions and keys on random texts: nothing may crash or read outside the text (the test build
// runs with sanitizers), and undoing every step gives back the text of the start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/view/view.hpp"

namespace tevrol::actions {
namespace {

using state::EditorMode;

Lines random_text(std::mt19937& rng) {
    static const std::u32string alphabet = U"ab (){}[]. \t_\"é界";
    std::vector<Line> rows(1 + rng() % 6);
    for (auto& r : rows) {
        std::size_t n = rng() % 9;
        for (std::size_t i = 0; i < n; ++i) r.push_back(alphabet[rng() % alphabet.size()]);
    }
    return Lines(std::move(rows));
}

Action random_action(std::mt19937& rng) {
    std::size_t n = rng() % 4;
    char32_t ch = U"a( )x"[rng() % 5];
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
            return RepeatLastChange{n ? std::optional<std::size_t>(n) : std::nullopt};
        case 38:
            return MovePageDown{};
        default:
            return ReplaceChar{ch};
    }
}

TEST(RandomEdits, NeverBreakTheTextAndUndoAllTheWayBack) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        state::EditorState s(random_text(rng));
        const Lines start = s.lines;
        s.undo_stack.limit = 1000;
        s.view.lines_shown = rng() % 5;
        // Typing takes no snapshot of its own (the switch into Insert mode does); one at the start
        // covers text typed in the other modes.
        s.capture();
        for (int step = 0; step < 60; ++step) {
            if (rng() % 7 == 0) s.cursor = {rng() % (s.lines.size() + 2), rng() % 12};
            if (rng() % 9 == 0 && s.mode == EditorMode::Visual)
                s.selection = state::Selection{std::nullopt,
                                               {rng() % (s.lines.size() + 1), rng() % 10},
                                               {rng() % (s.lines.size() + 1), rng() % 10},
                                               rng() % 2 == 0};
            if (rng() % 11 == 0) s.clip->set_text(rng() % 2 ? "\nrow" : "ab\ncd");
            s.execute_recorded(random_action(rng));
        }
        while (!s.undo_stack.empty()) s.undo();
        ASSERT_EQ(s.lines.text(), start.text()) << "round " << round;
    }
}

// Texts for the key fuzzer: ASCII words and marks, wide characters, combining marks, blanks, tabs and
// empty rows.
Lines fuzz_text(std::mt19937& rng) {
    static const std::u32string pieces[] = {
        U"ab", U"x", U"_", U" ",  U"  ", U"\t", U"(",  U")",  U"{",       U"}",      U"[", U"]", U"<", U">",
        U"\"", U"'", U"`", U"\\", U".",  U",",  U"界", U"ｗ", U"e\u0301", U"\u0301", U"ß", U"Σ", U"ǆ", U"9"};
    std::vector<Line> rows(1 + rng() % 8);
    for (auto& r : rows) {
        if (rng() % 4 == 0) continue;
        std::size_t n = rng() % 10;
        for (std::size_t i = 0; i < n; ++i) r += pieces[rng() % std::size(pieces)];
    }
    return Lines(std::move(rows));
}

// Undoes a copy of the history all the way back; the text it ends with.
std::string undone(const state::EditorState& s) {
    state::EditorState copy(s.lines);
    copy.undo_stack = s.undo_stack;
    while (!copy.undo_stack.empty()) copy.undo();
    return copy.lines.text();
}

std::size_t from_env(const char* name, std::size_t otherwise) {
    const char* env = std::getenv(name);
    return env && *env ? std::strtoull(env, nullptr, 10) : otherwise;
}

// Random keys of every mode into editors over random texts, drawn between keys. After every key the
// cursor stands on a row of the text or on the one after it (its column may keep a wider row's column
// after j or k), and undoing everything gives back the text of the start. TEVROL_FUZZ_STEPS sets the
// number of keys (10,000 by default), TEVROL_FUZZ_SEED the seed.
TEST(RandomEdits, RandomKeys) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(from_env("TEVROL_FUZZ_SEED", 99)));
    static const char* const keys[] = {
        "h",        "j",     "k",     "l",      "w",       "W",     "e",      "E",       "b",
        "B",        "ge",    "gE",    "gg",     "G",       "0",     "^",      "$",       "_",
        "|",        "f",     "t",     "F",      "T",       ";",     ",",      "%",       "{",
        "}",        "H",     "M",     "L",      "gj",      "gk",    "g0",     "g$",      "d",
        "c",        "y",     ">",     "<lt>",   "g~",      "gu",    "gU",     "i",       "a",
        "iw",       "aW",    "ip",    "ap",     "i(",      "a)",    "i\"",    "a'",      "i`",
        "ib",       "iB",    "i[",    "a<lt>",  "dd",      "cc",    "yy",     "x",       "X",
        "D",        "C",     "s",     "S",      "Y",       "~",     "J",      "gJ",      "r",
        "p",        "P",     ".",     "u",      "<C-r>",   "v",     "V",      "o",       "O",
        "gv",       "zt",    "zz",    "zb",     "<C-d>",   "<C-u>", "<C-f>",  "<C-b>",   "<PageDown>",
        "<PageUp>", "A",     "I",     "U",      "<Esc>",   "<Esc>", "<Esc>",  "<Enter>", "<BS>",
        "<Del>",    "<Tab>", "<C-w>", "<Left>", "<Right>", "<Up>",  "<Down>", "<Home>",  "<End>",
        "1",        "2",     "3",     "0",      "9",       "/",     "n",      "N",       "界",
        "e\u0301",  " ",     "(",     ")",      "\"",      "ß",     "<A-f>",  "<A-b>",   "<C-u>",
        "<C-k>"};
    const std::size_t total = from_env("TEVROL_FUZZ_STEPS", 10000);
    std::size_t done = 0;
    for (int round = 0; done < total; ++round) {
        testing::Editor e("");
        e.state.lines = fuzz_text(rng);
        e.state.undo_stack.limit = 1'000'000;
        // Drawn before every key, as the application does: the view's area, top row and sub-row are
        // those of the last frame.
        const termkit::Rect area{0, 0, static_cast<std::uint16_t>(rng() % 12),
                                 static_cast<std::uint16_t>(rng() % 8)};
        termkit::Buffer buf({0, 0, 12, 8});
        e.state.view.wrap = rng() % 4 != 0;
        e.state.view.tab_width = 1 + rng() % 4;
        const std::string start = e.state.lines.text();
        std::size_t widest = 0;
        std::string typed;
        for (int step = 0; step < 150 && done < total; ++step, ++done) {
            for (std::size_t r = 0; r < e.state.lines.size(); ++r)
                widest = std::max(widest, e.state.lines.len(r));
            if (rng() % 40 == 0) e.state.clip->set_text(rng() % 2 ? "\nrow\n  two" : "ab\ncé");
            view::EditorView(e.state).render(area, buf);
            ASSERT_TRUE(buf.check_invariant()) << start << " keys " << typed;
            const char* k = keys[rng() % std::size(keys)];
            typed += k;
            e.type(k);
            const auto& s = e.state;
            // A paste over the last rows leaves the cursor on the row after them, where typing adds one.
            ASSERT_LE(s.cursor.row, s.lines.size()) << start << " keys " << typed;
            ASSERT_LE(s.cursor.col, std::max(widest, s.lines.len(s.cursor.row)))
                << start << " keys " << typed;
            ASSERT_EQ(undone(s), start) << "round " << round << " keys " << typed;
        }
    }
}

}  // namespace
}  // namespace tevrol::actions
