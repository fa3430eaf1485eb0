#include "ostrel_tui/app/offer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/input/events.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace offer_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::press;
using termkit::KeyCode;
using tevrol::state::EditorMode;

// An App on a vault of three notes with n.md open in the editor in insert mode at the end of its text.
struct Typing {
    AppSetup setup;
    explicit Typing(std::string_view text) {
        setup.start({"n.md", "alpha.md", "alpine.md"});
        setup.write("n.md", text);
        app().take_in(app().core.run(ostrel_core::command::Command{ostrel_core::command::Command::Reload{}},
                                     app().docs));
        setup.open("n.md");
        type(U"e");
        type(U"G");
        type(U"A");
    }
    App& app() { return setup.app(); }
    std::string text() { return app().core.vault.note(Path("n.md"))->text(); }
    const ostrel_tui::editor::Ed* ed() { return ostrel_tui::app::editor(app()); }
    void type(std::u32string_view keys) {
        for (char32_t c : keys) ostrel_tui::input::on_key(app(), press(c));
    }
    void key(KeyCode code) { ostrel_tui::input::on_key(app(), press(code)); }
    std::vector<std::string> names() {
        std::optional<ostrel_tui::views::OfferShown> shown = ostrel_tui::app::offer_shown(app());
        return shown ? shown->names : std::vector<std::string>{};
    }
    std::size_t selected() { return ostrel_tui::app::offer_shown(app()).value().selected; }
};

TEST(Offer, IsMadeForALinkOrACommandBeingTyped) {
    struct Case {
        const char* name;
        const char* text;  // the note; the cursor goes to its end
        const char32_t* typed;
        std::optional<std::string> query;  // none: no list
        const char* first;                 // the first entry
    };
    const Case cases[] = {
        {"a link's start lists the notes", "# N\n\nsee ", U"[[alp", "alp", "alpha"},
        {"the list follows what is typed", "# N\n\nsee ", U"[[alpi", "alpi", "alpine"},
        {"a command after a blank", "# N\n\nsome ", U"/head", "head", "Heading 1"},
        {"a command at the start of a row", "# N\n\n", U"/bold", "bold", "Bold"},
        {"a slash inside a word is no command", "# N\n\n", U"and/or", std::nullopt, ""},
        {"a closed link offers nothing", "# N\n\n", U"[[alpha]] and", std::nullopt, ""},
        {"a link to no note offers nothing", "# N\n\n", U"[[zzz", std::nullopt, ""},
        {"plain text offers nothing", "# N\n\n", U"plain", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t(c.text);
        t.type(c.typed);
        const std::optional<ostrel_core::edit::Offer> o = ostrel_tui::app::offer(t.app());
        ASSERT_EQ(o.has_value(), c.query.has_value());
        if (!o) continue;
        EXPECT_EQ(o->query, *c.query);
        ASSERT_FALSE(o->items.empty());
        EXPECT_EQ(o->items.front().label, c.first);
        // The start is the query's first character in the whole note.
        EXPECT_EQ(o->start.value(), t.text().size() - c.query->size());
    }
}

// The list is asked for after every key, as each frame does: what the row held before the key must not
// hide a "[[" or "/" that the key completes or that is typed before the part already looked at.
TEST(Offer, IsFoundAfterEveryKeyWhereverItIsTyped) {
    struct Case {
        const char* name;
        const char32_t* keys;  // \x01 is Home, \b Backspace
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {"a link's brackets typed one by one", U"some words [[alp", "alp"},
        {"a command after words typed before", U"some words /hea", "hea"},
        {"a link typed at the row's start, after its end was looked at", U"some words\x01[[alp", "alp"},
        {"a command typed at the row's start", U"words\x01/hea", "hea"},
        {"a command deleted back", U"some /hea\b\b\b\b", std::nullopt},
        {"a link's first bracket deleted back", U"some [[al\b\b\b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t("# N\n\n");
        for (const char32_t* k = c.keys; *k != 0; ++k) {
            if (*k == U'\x01')
                t.key(KeyCode::Home);
            else if (*k == U'\b')
                t.key(KeyCode::Backspace);
            else
                t.type(std::u32string(1, *k));
            (void)t.names();
        }
        const std::optional<ostrel_core::edit::Offer> o = ostrel_tui::app::offer(t.app());
        ASSERT_EQ(o.has_value(), c.query.has_value());
        if (o) {
            EXPECT_EQ(o->query, *c.query);
        }
    }
}

TEST(Offer, OnlyAnEditorInInsertModeOnANoteWithTheFocusOffersOne) {
    Typing t("# N\n\n");
    t.type(U"[[al");
    ASSERT_FALSE(t.names().empty());
    // The focus on the left pane.
    t.app().focus = ostrel_tui::app::Focus::Left;
    EXPECT_TRUE(t.names().empty());
    t.app().focus = ostrel_tui::app::Focus::Main;
    ASSERT_FALSE(t.names().empty());
    // Esc closes the list first, a second Esc leaves insert mode: no list in normal mode.
    t.key(KeyCode::Esc);
    EXPECT_TRUE(t.names().empty());
    EXPECT_EQ(t.ed()->state.borrow()->mode, EditorMode::Insert);
    t.key(KeyCode::Esc);
    EXPECT_EQ(t.ed()->state.borrow()->mode, EditorMode::Normal);
    EXPECT_TRUE(t.names().empty());
}

TEST(Offer, AClosedListComesBackWhenTheTypedTextChanges) {
    Typing t("# N\n\n");
    t.type(U"[[al");
    t.key(KeyCode::Esc);
    EXPECT_TRUE(t.names().empty());
    t.type(U"p");
    EXPECT_EQ(t.names(), (std::vector<std::string>{"alpha", "alpine"}));
    t.key(KeyCode::Backspace);
    EXPECT_TRUE(t.names().empty());  // "al" again: still closed
}

TEST(Offer, UpAndDownGoRoundTheEntriesAndEnterTakesTheSelectedOne) {
    Typing t("# N\n\nsee ");
    t.type(U"[[alp");
    ASSERT_EQ(t.names(), (std::vector<std::string>{"alpha", "alpine"}));
    EXPECT_EQ(t.selected(), 0u);
    t.key(KeyCode::Up);  // from the first entry round to the last
    EXPECT_EQ(t.selected(), 1u);
    t.key(KeyCode::Down);
    EXPECT_EQ(t.selected(), 0u);
    t.key(KeyCode::Down);
    EXPECT_EQ(t.selected(), 1u);
    t.key(KeyCode::Enter);
    EXPECT_EQ(t.text(), "# N\n\nsee [[alpine]]");
    EXPECT_EQ(t.ed()->state.borrow()->mode, EditorMode::Insert);
    // The caret stands after the link: typing goes on there.
    t.type(U" now");
    EXPECT_EQ(t.text(), "# N\n\nsee [[alpine]] now");
    // The next list starts on its first entry; Tab takes as Enter does.
    t.type(U" [[alp");
    EXPECT_EQ(t.selected(), 0u);
    t.key(KeyCode::Tab);
    EXPECT_EQ(t.text(), "# N\n\nsee [[alpine]] now [[alpha]]");
    // Taken entries belong to the insert's one undo step.
    t.key(KeyCode::Esc);
    t.type(U"u");
    EXPECT_EQ(t.text(), "# N\n\nsee ");
}

TEST(Offer, TakingACommandReplacesItsTypedText) {
    Typing t("# N\n\nsome text\n");
    t.type(U"/heading");
    ASSERT_FALSE(t.names().empty());
    EXPECT_EQ(t.names().front(), "Heading 1");
    t.key(KeyCode::Enter);
    EXPECT_EQ(t.text(), "# N\n\nsome text\n# ");
    EXPECT_TRUE(t.names().empty());
}

}  // namespace offer_test
