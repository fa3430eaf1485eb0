/*
 * Pins the key table from four sides: its rows and their order, the lookup from a context and key
 * event to an act, the way back from an act to a key's name, and the help and Markdown texts. The
 * tests share no state; small helpers build the key events and read the expected text from disk. A
 * change to a binding can therefore need an edit in several places here: the row counts, the
 * lookup cases, the help entries and the stored key list.
 */
#include "ostrel_tui/keys/lookup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ostrel_tui/cli/key_list.hpp"

namespace lookup_test {

using ostrel_core::command::Command;
using ostrel_tui::keys::Act;
using ostrel_tui::keys::Ctx;
using ostrel_tui::keys::EditorMode;
using termkit::KeyCode;
using termkit::KeyEvent;
using termkit::KeyKind;
using termkit::Modifiers;
using A = Act::Kind;
using C = Ctx::Kind;

constexpr std::uint8_t Shift = Modifiers::Shift, Ctrl = Modifiers::Ctrl, Alt = Modifiers::Alt,
                       Super = Modifiers::Super;

// The character sits in the second field and the function key number stays 0. Shift is not derived
// from c: ch('G') carries no flag, and a case that wants one passes it.
KeyEvent ch(char32_t c, std::uint8_t mods = 0, KeyKind kind = KeyKind::Press) {
    return KeyEvent{KeyCode::Char, c, 0, {mods}, kind};
}
KeyEvent key(KeyCode code, std::uint8_t mods = 0, KeyKind kind = KeyKind::Press) {
    return KeyEvent{code, 0, 0, {mods}, kind};
}
// The number goes in the third field, so fn(1) is F1 with no character and no modifiers.
KeyEvent fn(std::uint8_t n) {
    return KeyEvent{KeyCode::F, 0, n, {}, KeyKind::Press};
}

// Binary mode keeps line ends as they are on disk, for an exact comparison. A file that cannot be
// opened gives an empty string and no error, so the caller has to check for that.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KeyTable, RowsPerContextInTheirOrder) {
    const auto rows = ostrel_tui::keys::table();
    // The group counts below add up to this same number; a row added to or taken from the table
    // changes both.
    ASSERT_EQ(rows.size(), 251u);
    // Each context's rows stand together, the contexts in the order of the help's groups.
    struct Group {
        Ctx ctx;
        std::size_t rows;
    };
    const Group groups[] = {
        {C::Everywhere, 35},
        {C::Movement, 18},
        {C::AfterG, 3},
        {C::Tree, 15},
        {C::Results, 5},
        {C::SearchLine, 8},
        {C::Bookmarks, 7},
        {C::Note, 23},
        {C::AfterZ, 6},
        {C::Base, 8},
        {C::Find, 15},
        {C::Recovery, 11},
        {C::Sidebar, 14},
        {Ctx::editor(EditorMode::Normal), 13},
        {Ctx::editor(EditorMode::Insert), 9},
        {Ctx::editor(EditorMode::Visual), 5},
        {Ctx::editor(EditorMode::Search), 2},
        {C::Completion, 9},
        {C::AfterCtrlW, 9},
        {C::Conflict, 3},
        {C::QuitHeld, 4},
        {C::Picker, 15},
        {C::Prompt, 3},
        {C::Question, 6},
        {C::Help, 5},
    };
    // Index of the current group's first row: Everywhere takes rows 0 to 34, Movement 35 to 52,
    // and AfterG starts at 53.
    std::size_t at = 0;
    for (const Group& g : groups) {
        SCOPED_TRACE(std::string(ostrel_tui::keys::title(g.ctx)));
        // Stops at the first row out of place, since one shifted row would make those after it
        // fail too. The index is not checked here, so the counts must not add up to more than the
        // table holds.
        for (std::size_t i = 0; i < g.rows; ++i) ASSERT_TRUE(rows[at + i].ctx == g.ctx) << at + i;
        at += g.rows;
    }
    // Catches rows left over after the last group, which the loop never looks at.
    EXPECT_EQ(at, rows.size());
    const auto& help = ostrel_tui::keys::help();
    // Has to hold before the loop, which uses the help's index on groups as well.
    ASSERT_EQ(help.size(), std::size(groups));
    for (std::size_t i = 0; i < help.size(); ++i) EXPECT_TRUE(help[i].ctx == groups[i].ctx) << i;
}

TEST(KeyTable, LookupOverContextsKeysAndKinds) {
    struct Case {
        // An empty want means that no row binds the key in that context.
        Ctx ctx;
        KeyEvent event;
        std::optional<Act> want;
    };
    const Act last(A::Last);
    // Several keys appear under more than one context to show how far the fallbacks reach. For
    // example, x closes the tab in Note but finds nothing in Help or QuitHeld, and h focuses the
    // left side in Note while the tree's own row makes it Left.
    const Case cases[] = {
        // Kinds: a release binds nothing anywhere; a repeat binds as a press.
        {C::Note, ch('q', 0, KeyKind::Release), std::nullopt},
        {C::QuitHeld, ch('y', 0, KeyKind::Release), std::nullopt},
        {C::Note, ch('q', 0, KeyKind::Repeat), Act(A::Quit)},
        {C::Tree, ch('j', 0, KeyKind::Repeat), Act(A::Down)},
        // Shift is in the character and in BackTab; everywhere else all flags count.
        {C::Tree, ch('G', Shift), last},
        {C::Tree, ch('G'), last},
        {C::Tree, ch('g', Shift), Act(A::Prefix, ostrel_tui::pick::PrefixKey::G)},
        {C::Note, key(KeyCode::BackTab, Shift), Act(A::PrevPanel)},
        {C::Note, key(KeyCode::BackTab), Act(A::PrevPanel)},
        {C::Note, key(KeyCode::PageDown, Ctrl), Act(A::NextTab)},
        {C::Note, key(KeyCode::PageDown, Ctrl | Shift), std::nullopt},
        {C::Note, key(KeyCode::Tab, Shift), std::nullopt},
        {C::Note, key(KeyCode::Left, Alt), Act::run(Command{Command::Back{}})},
        // A Super (or Hyper, Meta) flag matches no row.
        {C::Note, ch('q', Super), std::nullopt},
        {C::Note, ch('s', Ctrl | Super), std::nullopt},
        {C::Picker, key(KeyCode::Enter, Super), std::nullopt},
        // Modifiers must be exactly the row's.
        {C::Picker, key(KeyCode::Enter, Alt), Act(A::OpenNewTab)},
        {C::Picker, key(KeyCode::Enter), Act(A::Open)},
        {C::Picker, key(KeyCode::Enter, Ctrl), std::nullopt},
        {C::Note, ch('c', Ctrl | Alt), std::nullopt},
        // Own rows first: the first matching row wins, then the fallbacks.
        {C::Note, ch('h'), Act(A::FocusSide, ostrel_tui::pick::Side::Left)},
        {C::Tree, ch('h'), Act(A::Left)},
        {C::Tree, ch('m'), Act(A::MoveTo)},
        {C::Note, ch('d'), Act(A::DeleteProp)},
        {C::Note, ch('x'), Act::run(Command{Command::CloseTab{}})},
        {C::Sidebar, ch('f'), Act::run(Command{Command::GitFetch{}})},
        {C::Base, ch('j'), Act(A::Down)},
        {C::Recovery, ch('?'), Act(A::ShowKeys)},
        {C::Help, ch('j'), Act(A::Down)},
        {C::Help, ch('x'), std::nullopt},
        {C::Help, ch('q'), Act(A::Close)},
        {C::Completion, ch('s', Ctrl), Act(A::SaveNow)},
        {C::Completion, key(KeyCode::Tab), Act(A::TakeOffer)},
        {C::Completion, ch('q'), std::nullopt},
        {Ctx::editor(EditorMode::Insert), ch('q'), std::nullopt},
        {Ctx::editor(EditorMode::Insert), key(KeyCode::Esc), std::nullopt},
        {Ctx::editor(EditorMode::Normal), key(KeyCode::Esc), Act(A::LeaveEdit)},
        {Ctx::editor(EditorMode::Normal), ch('j'), std::nullopt},
        {Ctx::editor(EditorMode::Visual), ch(':'), Act::open(ostrel_tui::keys::PickKind::Commands)},
        {Ctx::editor(EditorMode::Search), ch(':'), std::nullopt},
        {C::Find, ch('j'), std::nullopt},
        {C::Find, key(KeyCode::Enter), Act(A::FindNext)},
        {C::SearchLine, ch('q'), std::nullopt},
        {C::Prompt, ch('k', Ctrl), std::nullopt},
        {C::AfterG, ch('T', Shift), Act(A::PrevTab)},
        {C::AfterG, ch('j'), std::nullopt},
        {C::AfterZ, ch('z'), Act(A::ScrollTo, ostrel_tui::pick::Place::Middle)},
        {C::AfterCtrlW, ch('w', Ctrl), Act(A::NextPanel)},
        {C::Conflict, ch('q'), std::nullopt},
        {C::QuitHeld, ch('y'), Act(A::QuitAnyway)},
        {C::QuitHeld, ch('x'), std::nullopt},
        {C::Question, key(KeyCode::Enter), Act(A::Reply, ostrel_tui::pick::Answer::Yes)},
        {C::Everywhere, fn(1), Act(A::ShowKeys)},
        {C::Everywhere, fn(3), std::nullopt},
        {C::Movement, ch('q'), std::nullopt},
    };
    for (const Case& c : cases) {
        // The kind is added as a number because key_name is given only the code, character,
        // function number and modifiers, so a press and a release of q would read alike.
        SCOPED_TRACE(std::string(ostrel_tui::keys::title(c.ctx)) + " " +
                     ostrel_tui::keys::key_name({c.event.code, c.event.ch, c.event.fn, c.event.mods}) +
                     " kind " + std::to_string(static_cast<int>(c.event.kind)));
        const std::optional<Act> got = ostrel_tui::keys::lookup(c.ctx, c.event);
        // Ends the test on a mismatch, so that c.want surely holds a value when it is dereferenced
        // below.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_TRUE(*got == *c.want) << static_cast<int>(got->kind);
        }
    }
}

TEST(KeyTable, KeyOfAndKeyName) {
    struct Case {
        // An empty want means that key_of has no key to show for the act.
        Act act;
        std::string want;
    };
    // Only one key is named even where several do the same: NextTab gives ] although Ctrl-PgDn is
    // bound to it too. A key after a prefix comes with that prefix, as in za. An act can be bound
    // and still give nothing: GitFetch is f in the sidebar and LeaveEdit is Esc in the editor's
    // normal mode. Arguments count, so CloseTab{0} is not the CloseTab{} that x runs.
    const Case of[] = {
        {Act(A::Fold), "za"},
        {Act(A::FocusBack), "Ctrl-w p"},
        {Act(A::NextTab), "]"},
        {Act::run(Command{Command::CloseTab{}}), "x"},
        {Act::run(Command{Command::CloseTab{0}}), ""},
        {Act::run(Command{Command::GitFetch{}}), ""},
        {Act(A::PageDown), "Space"},
        {Act(A::ShowLeft, ostrel_tui::pick::LeftPane::Search), "S"},
        {Act(A::LeaveEdit), ""},
        {Act(A::First), "Home"},
    };
    for (const Case& c : of) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(ostrel_tui::keys::key_of(c.act), c.want);
    }
    struct Named {
        ostrel_tui::keys::Key key;
        std::string want;
    };
    // Ctrl is written before Alt. Shift is left out for a character and Super for F12, while
    // BackTab reads as Shift-Tab.
    const Named names[] = {
        {{KeyCode::Char, U'x', 0, {Ctrl | Alt}}, "Ctrl-Alt-x"},
        {{KeyCode::Char, U' ', 0, {}}, "Space"},
        {{KeyCode::Char, U'é', 0, {Shift}}, "é"},
        {{KeyCode::BackTab, 0, 0, {Shift}}, "Shift-Tab"},
        {{KeyCode::F, 0, 12, {Super}}, "F12"},
        {{KeyCode::PageDown, 0, 0, {Ctrl}}, "Ctrl-PgDn"},
        {{KeyCode::Insert, 0, 0, {Alt}}, "Alt-Insert"},
        {{KeyCode::Backspace, 0, 0, {}}, "Backspace"},
        {{KeyCode::Up, 0, 0, {}}, "↑"},
    };
    for (const Named& n : names) EXPECT_EQ(ostrel_tui::keys::key_name(n.key), n.want);
}

TEST(KeyTable, HelpMergesRowsWithTheSameText) {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_title;
    for (const auto& g : ostrel_tui::keys::help()) {
        // Entries are appended in the help's order, which the front and back checks below rely on;
        // contexts with the same title would share one list.
        auto& entries = by_title[std::string(ostrel_tui::keys::title(g.ctx))];
        for (const auto& e : g.entries) entries.emplace_back(e.keys, std::string(e.text));
    }
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Six keys come out as three entries, because keys with the same text are joined by a slash.
    // Looking up a title the help does not have adds an empty list, which fails this comparison.
    EXPECT_EQ(by_title["Question (delete)"], (Entries{{"y / Enter", "Yes (Delete)"},
                                                      {"n / Esc / Ctrl-c", "No (Cancel)"},
                                                      {"a", "Abort the merge (asks first)"}}));
    // front, and back below, need a list with something in it, so these titles must be spelled
    // exactly as title() gives them.
    EXPECT_EQ(by_title["Search line"].front(),
              (std::pair<std::string, std::string>{"Enter / Ctrl-j / Ctrl-n / ↓", "To the results"}));
    EXPECT_EQ(by_title["Help"].back(),
              (std::pair<std::string, std::string>{"Ctrl-e / Ctrl-y", "Scroll a line"}));
}

// `quondel-tui --keys` prints this text unchanged.
TEST(KeyTable, MarkdownMatchesTheKeyList) {
    // The macro must be a string literal, since it is joined to the file name at compile time.
    const std::string golden = read(QUONDEL_TEST_DATA "/keys.md");
    // Tells a missing or empty file apart from a key list that differs.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ostrel_tui::cli::key_list(), golden);
}

}  // namespace lookup_test
