/*
 * Checks the path of text between the modal editor and the note the core holds. Keys and pastes go
 * in through on_key and on_paste, the editor changes its own lines, and the result is pushed to
 * the vault's note; a text changed elsewhere is pulled into the editor at the next key. Each push
 * gives the note a new revision, which the editor remembers to tell its own changes from others.
 * Entering and leaving also carry the position across, from the page's top row to the cursor and
 * back. Scripts take the same keys but keep their text in docs.scripts.
 */
#include "ostrel_tui/app/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"
#include "tevrol/helper/unicode.hpp"

namespace bridge_test {

using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::press;
using termkit::KeyCode;
using tevrol::state::EditorMode;

const char* const kNote = "# Title\n\n- item\nplain line\n";

// An App on a vault with the note open in its tab, in the given mode.
struct Opened {
    AppSetup setup;
    explicit Opened(std::string_view text = kNote, Mode mode = Mode::Live,
                    ostrel_core::settings::Settings settings = {})
        : setup(std::move(settings)) {
        setup.start({"n.md", "pic.png"});
        setup.write("n.md", text);
        // The note was written to disk only, so the core reloads before the tab is opened on it.
        setup.app().take_in(setup.app().core.run(
            ostrel_core::command::Command{ostrel_core::command::Command::Reload{}}, setup.app().docs));
        setup.open("n.md");
        auto& ws = app().core.workspace;
        // Set after opening, since it is the open tab that carries the mode.
        ws.tabs[ws.current].mode = mode;
    }
    App& app() { return setup.app(); }
    // The text as the core holds it, not the file on disk, so an edit shows here without a save.
    std::string note_text() { return app().core.vault.note(Path("n.md"))->text(); }
    // Null while no editor is open, which is how the tests tell that it was left or never entered.
    const ostrel_tui::editor::Ed* ed() { return ostrel_tui::app::editor(app()); }
    void type(std::u32string_view keys) {
        for (char32_t c : keys) ostrel_tui::input::on_key(app(), press(c));
    }
    void key(KeyCode code, std::uint8_t mods = 0) { ostrel_tui::input::on_key(app(), press(code, mods)); }
    std::string msg() { return app().msg ? app().msg->text : ""; }
};

TEST(Bridge, EnteringRefusesWhatCannotBeEdited) {
    Opened o;
    o.setup.open("pic.png");
    ostrel_tui::app::enter_editor(o.app(), true);
    EXPECT_EQ(o.msg(), "Only a note or a script can be edited.");
    EXPECT_EQ(o.ed(), nullptr);

    Opened u;
    // The note is already open in its tab here; marking it afterwards must still keep the editor
    // from opening on it.
    u.app().core.vault.mark_unreadable(Path("n.md"));
    ostrel_tui::app::enter_editor(u.app(), true);
    EXPECT_EQ(u.msg(), "“n.md” could not be read. It is not shown and stays untouched.");
    EXPECT_EQ(u.ed(), nullptr);
}

TEST(Bridge, EnteringOpensTheEditorInTheKeyMode) {
    struct Case {
        const char* name;
        Mode mode;
        std::u32string key;
        EditorMode want;
        // Reading has no place for a cursor in the text, so entering from it changes the tab to
        // Live, while Live and Source stay as they are.
        Mode tab_after;
    };
    const Case cases[] = {
        {"i in live mode: insert", Mode::Live, U"i", EditorMode::Insert, Mode::Live},
        {"e in source mode: normal", Mode::Source, U"e", EditorMode::Normal, Mode::Source},
        {"i on a reading tab: the tab leaves reading", Mode::Reading, U"i", EditorMode::Insert, Mode::Live},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(kNote, c.mode);
        o.type(c.key);
        ASSERT_NE(o.ed(), nullptr);
        EXPECT_EQ(o.ed()->state.borrow()->mode, c.want);
        const auto& ws = o.app().core.workspace;
        EXPECT_EQ(ws.tabs[ws.current].mode, c.tab_after);
        EXPECT_EQ(o.app().focus, ostrel_tui::app::Focus::Main);
    }
}

TEST(Bridge, TypingReachesTheNoteAndEscLeavesAtTheCursor) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
    Opened o(text);
    o.type(U"i");
    o.type(U"abc");
    EXPECT_EQ(o.note_text().substr(0, 10), "abcline 0\n");
    EXPECT_TRUE(o.app().core.vault.pending.contains(Path("n.md")));
    // Down to line 150, then Esc twice: normal mode, then back to the page scrolled to the line.
    o.key(KeyCode::Esc);
    o.type(U"150G");
    o.key(KeyCode::Esc);
    EXPECT_EQ(o.ed(), nullptr);
    const std::size_t top = ostrel_tui::app::view(o.app()).top;
    EXPECT_GT(top, 100u);
    // i again: the cursor stays on its line (it is on screen) and the history is kept.
    o.type(U"e");
    ASSERT_NE(o.ed(), nullptr);
    EXPECT_EQ(o.ed()->state.borrow()->cursor.row, 149u);
    // The three letters typed in one insert go with a single u, even though the editor was left
    // and entered again in between.
    o.type(U"u");
    EXPECT_EQ(o.note_text(), text);
}

TEST(Bridge, EnteringPutsTheCursorOnTheTopLineWhenItsOwnIsOffScreen) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n\n";
    Opened o(text, Mode::Live);
    ASSERT_TRUE(o.app().page());
    // Scrolls the page alone: the cursor stays on row 0, now off screen, so entering has to choose
    // a line from what is shown.
    ostrel_tui::app::view_mut(o.app()).top = 100;
    o.type(U"e");
    ASSERT_NE(o.ed(), nullptr);
    const std::size_t row = o.ed()->state.borrow()->cursor.row;
    // Some source line near page row 100, never the start of the note.
    EXPECT_GT(row, 50u);
    // Page rows and source lines need not match one to one, so the test takes a range around 100
    // instead of an exact row.
    EXPECT_LT(row, 200u);
}

TEST(Bridge, PullReloadsOnlyWhatChangedElsewhere) {
    Opened o;
    o.type(U"e");
    o.type(U"x");  // deletes '#': the note now reads " Title"
    ASSERT_EQ(o.note_text().substr(0, 6), " Title");
    // The core's text changes behind the editor: the next key reloads it (and so drops its history).
    o.app().core.vault.set_text(Path("n.md"), "changed\n");
    o.type(U"l");
    EXPECT_EQ(o.ed()->state.borrow()->lines.text(), "changed\n");
    // Had the old history outlived the reload, this undo would bring back text from before it,
    // such as the deleted '#'.
    o.type(U"u");
    EXPECT_EQ(o.note_text(), "changed\n");
    // A new revision of the text the editor holds already: nothing is reloaded, the history stays.
    o.type(U"x");
    const std::string now = o.note_text();
    // The text is equal but was set anew, so the editor has to compare the text itself and not go
    // by the revision alone. A reload here would drop the x from the history, and the u below
    // could not restore "changed".
    o.app().core.vault.set_text(Path("n.md"), now);
    o.type(U"u");
    EXPECT_EQ(o.note_text(), "changed\n");
}

TEST(Bridge, KeysPushOnceUnlessTheTextChanged) {
    Opened o;
    o.type(U"e");
    const std::uint64_t rev = o.app().core.vault.note(Path("n.md"))->rev;
    // Moves down two rows and back up, so the cursor is on '#' again and the x below has a letter
    // to delete. Moves alone must neither raise the revision nor mark the note as pending.
    o.type(U"jjkk");
    EXPECT_EQ(o.app().core.vault.note(Path("n.md"))->rev, rev);
    EXPECT_FALSE(o.app().core.vault.pending.contains(Path("n.md")));
    o.type(U"x");
    EXPECT_NE(o.app().core.vault.note(Path("n.md"))->rev, rev);
    // After its own push the editor holds the note's new revision; otherwise the next key would
    // see a change from elsewhere.
    EXPECT_EQ(o.ed()->rev, o.app().core.vault.note(Path("n.md"))->rev);
}

TEST(Bridge, EditsOfALongRowReachTheNoteExactly) {
    // A row far longer than a screen, with two-byte characters, between two short ones. The cases run one
    // after the other on the same editor, each from the text the one before left.
    std::u32string row;
    // 25000 characters but 30000 bytes, since each é takes two in UTF-8. A position counted in
    // bytes where characters are meant, or the reverse, gives a wrong text in the cases below.
    for (int i = 0; i < 5000; ++i) row += U"abcd\u00e9";
    // The middle row has no line end of its own: after brings it, so "bottom\n" without a leading
    // newline stands for the two rows joined.
    auto text = [](std::u32string_view middle, std::string_view after) {
        return "top\n" + tevrol::helper::to_utf8(middle) + std::string(after);
    };
    // The expected rows build on each other in the order of the cases. again starts from in_middle
    // and not from cut_end, because the two undos before it take back the joined lines and then
    // the deleted letter.
    const std::u32string at_end = row + U"xyz";
    const std::u32string in_middle = at_end.substr(0, 100) + U"M\u00e9" + at_end.substr(100);
    const std::u32string cut_end = in_middle.substr(0, in_middle.size() - 1);
    const std::u32string again = in_middle + U"q";
    const std::u32string near_start = again.substr(0, 5) + U"N\u00e9" + again.substr(5);
    const std::u32string wide_end = near_start + U"\u754c";
    std::u32string replaced = wide_end;
    // The fourth character, the d of the first "abcd", which "03l" reaches from the start of the
    // row.
    replaced[3] = U'Z';
    struct Case {
        std::string name;
        std::u32string keys;  // typed in normal mode; Backspace stands for itself
        std::string want;
    };
    // In "0100l" the first 0 is the motion to the start of the row and 100 the count for l; "05l"
    // and "03l" read the same way. "$x" needs no "ggj", as the case before leaves the cursor on
    // the long row. The emoji is typed and taken back by Backspace, so only the wide character
    // before it stays.
    const Case cases[] = {
        {"typed at its end", U"ggjAxyz\x1b", text(at_end, "\nbottom\n")},
        {"typed in its middle", U"ggj0100liM\u00e9\x1b", text(in_middle, "\nbottom\n")},
        {"its last letter deleted", U"$x", text(cut_end, "\nbottom\n")},
        {"a deletion across its end", U"ggjjI\b\x1b", text(cut_end, "bottom\n")},
        {"an undo", U"u", text(cut_end, "\nbottom\n")},
        {"another undo", U"u", text(in_middle, "\nbottom\n")},
        {"typed again at its end", U"ggjAq\x1b", text(again, "\nbottom\n")},
        {"typed near its start", U"ggj05liN\u00e9\x1b", text(near_start, "\nbottom\n")},
        {"wide characters typed at its end, one deleted back", U"ggjA\u754c\U0001F600\b\x1b",
         text(wide_end, "\nbottom\n")},
        {"a letter replaced in place", U"ggj03lrZ", text(replaced, "\nbottom\n")},
        {"the replacement undone", U"u", text(wide_end, "\nbottom\n")},
    };
    Opened o(text(row, "\nbottom\n"));
    o.type(U"e");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (char32_t k : c.keys) {
            if (k == U'\x1b')
                o.key(KeyCode::Esc);
            else if (k == U'\b')
                o.key(KeyCode::Backspace);
            else
                o.type(std::u32string(1, k));
        }
        // Each case must end in normal mode with the editor open, since the next one goes on from
        // there. One Esc too many would close it.
        ASSERT_NE(o.ed(), nullptr);
        EXPECT_EQ(o.note_text(), c.want);
        // The note and the editor's lines are compared separately: an edit pushed wrongly would
        // leave the editor right and the note wrong.
        EXPECT_EQ(o.ed()->state.borrow()->lines.text(), c.want);
    }
}

TEST(Bridge, SmartTypingFollowsTypedCharacters) {
    struct Case {
        const char* name;
        bool quotes;
        std::vector<termkit::KeyEvent> keys;
        std::string want_start;
    };
    // The caret starts before '#', so what is typed precedes "# Title". Ctrl-a adds no letter, and
    // the quote typed before it stays curly.
    const Case cases[] = {
        {"quotes on: curly", true, {press(U'"'), press(U'a')}, "\u201Ca# Title"},
        {"quotes off: straight", false, {press(U'"'), press(U'a')}, "\"a# Title"},
        {"Ctrl-a never gets a fix",
         true,
         {press(U'"'), press(U'a', termkit::Modifiers::Ctrl)},
         "\u201C# Title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_core::settings::Settings s;
        s.smart_quotes = c.quotes;
        Opened o(kNote, Mode::Live, s);
        o.type(U"i");
        for (const auto& k : c.keys) ostrel_tui::input::on_key(o.app(), k);
        // Sizes are in bytes: the curly quote takes three, so the first case compares 3 + 8 = 11
        // bytes of the note.
        EXPECT_EQ(o.note_text().substr(0, c.want_start.size()), c.want_start);
    }
}

TEST(Bridge, TabIndentsListItemsAndTypesTabsElsewhere) {
    struct Case {
        const char* name;
        std::u32string go;  // normal-mode keys before `A`
        KeyCode key;
        std::uint8_t mods;
        std::string want;
    };
    // A puts the caret at the end of the line. On the item, Tab still indents the whole line from
    // its start, while on plain text the tab character lands at the caret. Enter on the item
    // starts a new one with its own "- ".
    const Case cases[] = {
        {"Tab on a list item indents it", U"jj", KeyCode::Tab, 0, "# Title\n\n\t- item\nplain line\n"},
        {"Tab on a plain line types a tab", U"jjj", KeyCode::Tab, 0, "# Title\n\n- item\nplain line\t\n"},
        {"Shift-Tab on a plain line does nothing", U"jjj", KeyCode::BackTab, termkit::Modifiers::Shift,
         kNote},
        {"Enter continues the list", U"jj", KeyCode::Enter, 0, "# Title\n\n- item\n- \nplain line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o;
        o.type(U"e");
        o.type(c.go);
        o.type(U"A");
        o.key(c.key, c.mods);
        EXPECT_EQ(o.note_text(), c.want);
    }
}

TEST(Bridge, EnterAndTabInAScriptKeepItsIndent) {
    struct Case {
        const char* name;
        std::u32string go;  // normal-mode keys that enter insert mode
        KeyCode key;
        std::uint8_t mods;
        std::string want;
    };
    // After the colon the new line gets the 4 columns of the old indent plus 4, so 8. With the
    // caret at column 2, two spaces stay above, and the new line gets 2 of indent before the 2
    // that followed the caret, so 4. Tab at column 1 adds 3 spaces to reach column 4, which makes
    // 3 + 4 = 7 before "def".
    const Case cases[] = {
        {"Enter after a colon indents four more", U"A", KeyCode::Enter, 0, "    def f():\n        \n"},
        {"Enter inside the indent keeps what lies before the caret", U"0lli", KeyCode::Enter, 0,
         "  \n    def f():\n"},
        {"Tab indents to the next four columns", U"0li", KeyCode::Tab, 0, "       def f():\n"},
        {"Shift-Tab does nothing", U"A", KeyCode::BackTab, termkit::Modifiers::Shift, "    def f():\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup setup;
        setup.start({"job.py"});
        setup.write("job.py", "    def f():\n");
        setup.app().take_in(setup.app().core.run(
            ostrel_core::command::Command{ostrel_core::command::Command::Reload{}}, setup.app().docs));
        setup.open("job.py");
        for (char32_t k : U"e" + c.go) ostrel_tui::input::on_key(setup.app(), press(k));
        ASSERT_NE(ostrel_tui::app::editor(setup.app()), nullptr);
        ostrel_tui::input::on_key(setup.app(), press(c.key, c.mods));
        // A script has no note in the vault, so its text is read from docs.scripts; the fallback
        // makes a script that is not open fail with a readable value.
        EXPECT_EQ(setup.app().docs.scripts.text(Path("job.py")).value_or("(not open)"), c.want);
    }
}

TEST(Bridge, PasteTextsMakeLineEndsLf) {
    struct Case {
        std::string in;
        std::string want;
    };
    // A pair "\r\n" becomes one line end and a lone "\r" one as well. In "\r\r\n\n" that makes
    // three: the first "\r", the pair, and the last "\n".
    const Case cases[] = {
        {"x\r\ny\r", "x\ny\n"},
        {"a\rb", "a\nb"},
        {"\r\r\n\n", "\n\n\n"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ostrel_tui::app::editor_paste_text(c.in), c.want);
    }
}

TEST(Bridge, APasteIsOneUndoStepAndQuiet) {
    Opened o("", Mode::Live);
    o.type(U"i");
    // Empties the clipboard's queue first, so that whatever is found in it after the paste could
    // only come from the paste.
    o.app().clip.take_queue();
    ostrel_tui::input::on_paste(o.app(), "a\rb");
    EXPECT_EQ(o.note_text(), "a\nb");
    EXPECT_EQ(o.ed()->state.borrow()->lines.size(), 2u);
    EXPECT_TRUE(o.app().clip.take_queue().empty());

    // A large paste in an insert of its own arrives whole and goes with one undo.
    o.key(KeyCode::Esc);
    // A begins a new insert, so the undo below takes back the large paste and leaves the small one
    // before it.
    o.type(U"A");
    std::string big;
    while (big.size() < (1u << 20)) big += "0123456789abcdef\r\n";
    ostrel_tui::input::on_paste(o.app(), big);
    // Each repeat is 18 bytes and loses its "\r", so 17 arrive. The loop stops after 58255
    // repeats, or 1048590 bytes, which makes 990335 in the note plus the 3 of "a\nb".
    EXPECT_EQ(o.note_text().size(), 3 + big.size() / 18 * 17);
    o.key(KeyCode::Esc);
    o.type(U"u");
    EXPECT_EQ(o.note_text(), "a\nb");
}

// Typing goes on into the note while a notice the program opened by itself stands aside: letters, Enter
// and a paste reach the editor, none the notice, also after a pause. Esc leaves insert mode, and the next
// Esc, from normal mode, turns to it; a key typed alone then answers, once no key followed it.
TEST(Bridge, WhatIsTypedWhileANoticeComesUpGoesIntoTheNote) {
    Opened o("", Mode::Live);
    o.type(U"i");
    o.app().open_unasked(ostrel_tui::app::Overlay::asking(ostrel_tui::app::Question::Problem));
    o.type(U"ab");  // before a frame showed it
    // Stands in for a frame: it records the notice as drawn and reports it as shown, without
    // drawing anything.
    o.app().unasked_drawn = o.app().overlay->unasked;
    o.app().unasked_shown();
    o.key(KeyCode::Enter);
    ostrel_tui::input::on_paste(o.app(), "cd");
    o.type(U"n");
    EXPECT_EQ(o.note_text(), "ab\ncdn");
    ASSERT_TRUE(o.app().overlay);
    // Even after twice the wait, insert mode keeps the keys: the n below is text and no answer to
    // the notice.
    o.setup.clock.advance(2 * ostrel_tui::app::quiet_wait);
    o.type(U"n");
    ostrel_tui::input::on_paste(o.app(), "e");
    EXPECT_EQ(o.note_text(), "ab\ncdnne");
    ASSERT_TRUE(o.app().overlay);
    EXPECT_TRUE(o.app().aside);
    o.key(KeyCode::Esc);
    EXPECT_EQ(o.ed()->state.borrow()->mode, EditorMode::Normal);
    EXPECT_TRUE(o.app().aside);  // Esc out of insert mode is the editor's
    o.setup.clock.advance(ostrel_tui::app::quiet_wait);
    o.key(KeyCode::Esc);
    EXPECT_FALSE(o.app().aside);
    // Lets the wait pass after the Esc, so the n that follows counts as typed alone.
    o.setup.clock.advance(ostrel_tui::app::quiet_wait);
    o.type(U"n");
    ASSERT_TRUE(o.app().overlay);  // once no key followed it
    o.setup.clock.advance(ostrel_tui::app::quiet_wait);
    // The answer falls due only when the wait has passed with no further key; then the n closes
    // the notice and never reaches the note.
    o.app().answer_due();
    EXPECT_FALSE(o.app().overlay);
    EXPECT_EQ(o.note_text(), "ab\ncdnne");
}

TEST(Bridge, PasteIsDroppedInTheEditorsSearch) {
    Opened o;
    o.type(U"e/");
    ASSERT_EQ(o.ed()->state.borrow()->mode, EditorMode::Search);
    // In search mode the keys belong to the pattern, so a paste must not fall through into the
    // text.
    ostrel_tui::input::on_paste(o.app(), "zzz");
    EXPECT_EQ(o.note_text(), kNote);
}

// Leaving the editor scrolls the page to the cursor's line, as far as the page goes, and entering again
// keeps the cursor there, also in a tab that showed another note before.
TEST(Bridge, LeavingScrollsToTheCursorLine) {
    struct Case {
        std::string name;
        std::u32string go;  // in the editor's normal mode
        bool retarget;      // the tab showed n.md, scrolled, before m.md
        std::size_t want_row;
        bool want_last_screen;
    };
    // The text ends with a line end, so the editor has an empty row 200 after the 200 lines, and G
    // goes there. 150G is row 149.
    const Case cases[] = {
        {"a line in the middle", U"150G", false, 149, false},
        {"the last line: the last screen", U"G", false, 200, true},
        {"a tab that showed another note", U"150G", true, 149, false},
    };
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(text);
        if (c.retarget) {
            o.setup.write("m.md", text);
            o.setup.app().take_in(o.app().core.run(
                ostrel_core::command::Command{ostrel_core::command::Command::Reload{}}, o.app().docs));
            // Leaves the tab scrolled on n.md, so that a position left over from it would show as
            // a wrong top or cursor on m.md.
            ostrel_tui::app::view_mut(o.app()).top = 40;
            ostrel_tui::app::run_command(
                o.app(),
                ostrel_core::command::Command{ostrel_core::command::Command::Open{Path("m.md"), false}});
            ASSERT_EQ(o.app().core.workspace.current_file(), Path("m.md"));
            // Still one tab: the command put m.md in place of n.md, which is what this case is
            // about.
            ASSERT_EQ(o.app().core.workspace.tabs.size(), 1u);
        }
        o.type(U"i");
        o.key(KeyCode::Esc);
        o.type(c.go);
        o.key(KeyCode::Esc);
        ASSERT_EQ(o.ed(), nullptr);
        const auto page = o.app().page();
        ASSERT_TRUE(page);
        const std::size_t top = ostrel_tui::app::view(o.app()).top;
        // The furthest the page scrolls, with its last row at the bottom of the screen. Near the
        // end the cursor's line cannot come to the top, so the last case stops here.
        const std::size_t last_top = page->rows.size() - ostrel_tui::app::visible_rows(o.app());
        if (c.want_last_screen) {
            EXPECT_EQ(top, last_top);
        } else {
            EXPECT_GT(top, 100u);
            EXPECT_LT(top, last_top);
        }
        // The cursor's line is on screen after leaving, so entering keeps the cursor and does not
        // move it to the top line.
        o.type(U"e");
        ASSERT_NE(o.ed(), nullptr);
        EXPECT_EQ(o.ed()->state.borrow()->cursor.row, c.want_row);
    }
}

}  // namespace bridge_test
