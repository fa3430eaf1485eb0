#include "ostrel_tui/app/prop_edit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace prop_edit_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::press;

constexpr const char* kNote =
    "---\ntitle: Plans\ndone: false\ntags: [home, work]\nqty: 3\ndue: 2024-05-01\nplace:\n  city: Oslo\n---\n"
    "Body line\n\tindented \nlast line";

std::string bytes_of(const Path& file) {
    std::ifstream in(file.bytes(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Note {
    AppSetup s;
    Note() {
        s.start({"p.md"});
        s.write("p.md", kNote);
        App& a = s.app();
        a.take_in(a.core.rescan(a.docs));
        s.open("p.md");
        a.left_shown = false;
        a.focus = ostrel_tui::app::Focus::Main;
    }
    App& app() { return s.app(); }
    std::string file() const { return bytes_of(s.dir / Path("p.md")); }
};

// The note's text with one line replaced: `from` must occur once.
std::string with(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Enter on the property `name` of the page.
void enter_on(App& a, std::string_view name) {
    ostrel_tui::app::select_prop(a, name);
    ostrel_tui::input::on_key(a, press(termkit::KeyCode::Enter));
}

// Replaces the open prompt's text and answers it with Enter.
void answer(App& a, std::string_view typed) {
    ASSERT_TRUE(a.overlay && a.overlay->prompt);
    a.overlay->prompt->field = ostrel_tui::pick::Field(typed);
    ostrel_tui::input::on_key(a, press(termkit::KeyCode::Enter));
}

TEST(PropEdit, SelectingAPropertyByItsName) {
    struct Case {
        const char* name;
        std::optional<std::string> want;  // the property selected afterwards
    };
    const Case cases[] = {
        {"qty", "qty"},     {"tags", "tags"},
        {"Qty", "title"},  // names match byte for byte: the selection stays
        {"", "title"},     // no property has an empty name
        {"place", "place"}, {"missing", "title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n;
        App& a = n.app();
        ostrel_tui::app::select_prop(a, "title");
        ostrel_tui::app::select_prop(a, c.name);
        const auto got = ostrel_tui::app::selected_prop(a);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->first, Path("p.md"));
        EXPECT_EQ(got->second, *c.want);
    }
}

TEST(PropEdit, NothingIsSelectedOffAProperty) {
    Note n;
    App& a = n.app();
    EXPECT_FALSE(ostrel_tui::app::selected_prop(a).has_value());  // nothing selected yet
    n.s.write("q.md", "---\ntitle: Q\n---\n[[p]]\n");
    a.take_in(a.core.rescan(a.docs));
    n.s.open("q.md");
    ostrel_tui::input::on_key(a, press(U'N'));  // the last item: the link
    EXPECT_FALSE(ostrel_tui::app::selected_prop(a).has_value());
    ostrel_tui::input::on_key(a, press(U'N'));  // then the property
    EXPECT_EQ(ostrel_tui::app::selected_prop(a)->second, "title");
}

TEST(PropEdit, EnterOnAPropertyEditsItByItsKind) {
    struct Case {
        const char* name;
        std::string file;                   // the note's bytes afterwards
        std::optional<std::string> prompt;  // the prompt's text, when one opens
        std::optional<std::string> msg;
    };
    const Case cases[] = {
        {"done", with(kNote, "done: false", "done: true"), {}, {}},
        {"tags", kNote, "home, work", {}},
        {"due", kNote, "2024-05-01", {}},
        {"qty", kNote, "3", {}},
        {"title", kNote, "Plans", {}},
        {"place", kNote, {}, "This property cannot be edited here."},
        {"missing", kNote, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n;
        App& a = n.app();
        // A property the note does not have is no item of the page; its edit is asked for directly.
        if (std::string_view(c.name) == "missing") {
            ostrel_tui::app::edit_prop(a, Path("p.md"), c.name);
        } else {
            enter_on(a, c.name);
        }
        EXPECT_EQ(n.file(), c.file);
        ASSERT_EQ(a.overlay.has_value(), c.prompt.has_value());
        if (c.prompt) {
            ASSERT_TRUE(a.overlay->prompt.has_value());
            EXPECT_EQ(a.overlay->prompt->ask.kind, ostrel_tui::pick::AskKind::EditProp);
            EXPECT_EQ(a.overlay->prompt->ask.key, c.name);
            EXPECT_EQ(a.overlay->prompt->field.text, *c.prompt);
            EXPECT_EQ(a.overlay->prompt->field.cursor, c.prompt->size());
        }
        EXPECT_EQ(a.msg ? std::optional<std::string>(a.msg->text) : std::nullopt, c.msg);
    }
}

TEST(PropEdit, AnAnswerChangesExactlyThatLineAndKeepsTheSelection) {
    struct Case {
        const char* name;
        const char* typed;
        std::string line, want;
    };
    const Case cases[] = {
        {"title", "Plans for May", "title: Plans", "title: Plans for May"},
        {"qty", "4.5", "qty: 3", "qty: 4.5"},
        {"due", "2024-06-02", "due: 2024-05-01", "due: 2024-06-02"},
        {"tags", "home, garden", "tags: [home, work]", "tags:\n  - home\n  - garden"},
        {"title", "a: b", "title: Plans", "title: \"a: b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.typed);
        Note n;
        App& a = n.app();
        enter_on(a, c.name);
        answer(a, c.typed);
        EXPECT_FALSE(a.overlay.has_value());
        EXPECT_EQ(n.file(), with(kNote, c.line, c.want));
        const auto sel = ostrel_tui::app::selected_prop(a);
        ASSERT_TRUE(sel.has_value());
        EXPECT_EQ(sel->second, c.name);
    }
}

TEST(PropEdit, ABadEditSaysWhyAndLosesNothing) {
    const std::string outside = with(kNote, "Body line", "Body line written elsewhere");
    struct Case {
        const char* name;
        const char* typed;
        // Done to the note after the prompt opened: 0 nothing, 1 written on disk, 2 written and the
        // vault took it in, 3 removed and the vault took it in, 4 its property removed on disk and taken in.
        int meanwhile;
        std::optional<std::string> notice;  // the prompt stays with this under its field
        std::optional<std::string> file;    // the note's bytes afterwards; none: no file
        bool held;                          // a changed-on-disk question holds the edit
    };
    const Case cases[] = {
        {"due", "May 1", 0, "Type a date as YYYY-MM-DD.", kNote, false},
        {"due", "2024-13-40", 0, "Type a date as YYYY-MM-DD.", kNote, false},
        {"qty", "4", 1, {}, outside, true},
        {"qty", "4", 2, {}, with(outside, "qty: 3", "qty: 4"), false},
        {"qty", "4", 3, "“p.md” could not be found.", {}, false},
        {"qty", "4", 4, "This property cannot be edited here.", with(outside, "qty: 3\n", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.typed + " " + std::to_string(c.meanwhile));
        Note n;
        App& a = n.app();
        enter_on(a, c.name);
        const Path file = n.s.dir / Path("p.md");
        if (c.meanwhile == 1 || c.meanwhile == 2) n.s.write("p.md", outside);
        if (c.meanwhile == 3) std::filesystem::remove(file.bytes());
        if (c.meanwhile == 4) n.s.write("p.md", with(outside, "qty: 3\n", ""));
        if (c.meanwhile >= 2) a.take_in(a.core.rescan(a.docs));
        answer(a, c.typed);
        if (c.notice) {
            ASSERT_TRUE(a.overlay && a.overlay->prompt);
            EXPECT_EQ(a.overlay->prompt->notice, c.notice);
            EXPECT_EQ(a.overlay->prompt->field.text, c.typed);  // what was typed is still there
        } else {
            EXPECT_FALSE(a.overlay.has_value());
        }
        if (c.file) {
            EXPECT_EQ(n.file(), *c.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file.bytes()));
        }
        EXPECT_EQ(!a.core.vault.held.empty(), c.held);
        if (c.held) {
            // The edit waits in the vault for the user's choice; the text on disk is the other writer's.
            const ostrel_core::note::Note* note = a.core.vault.note(Path("p.md"));
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->text(), with(kNote, "qty: 3", "qty: 4"));
        }
    }
}

TEST(PropEdit, DeleteAndTypeStartFromTheSelectedProperty) {
    {
        Note n;
        App& a = n.app();
        ostrel_tui::app::select_prop(a, "tags");
        ostrel_tui::input::on_key(a, press(U'd'));
        ASSERT_TRUE(a.overlay.has_value());
        EXPECT_EQ(a.overlay->question, ostrel_tui::app::Question::RemoveProp);
        EXPECT_EQ(a.overlay->name, "tags");
        n.s.box_seen();
        ostrel_tui::input::on_key(a, press(U'y'));
        n.s.quiet();
        EXPECT_EQ(n.file(), with(kNote, "tags: [home, work]\n", ""));
    }
    {
        Note n;
        App& a = n.app();
        ostrel_tui::input::on_key(a, press(U'd'));  // no property selected: the question is about the file
        ASSERT_TRUE(a.overlay.has_value());
        EXPECT_EQ(a.overlay->question, ostrel_tui::app::Question::Delete);
    }
    {
        Note n;
        App& a = n.app();
        ostrel_tui::input::on_key(a, press(U'T'));
        EXPECT_FALSE(a.overlay.has_value());
        EXPECT_EQ(a.msg->text, "Move to a property first (n, N).");
        ostrel_tui::app::select_prop(a, "qty");
        ostrel_tui::input::on_key(a, press(U'T'));
        ASSERT_TRUE(a.overlay && a.overlay->picker);
        EXPECT_EQ(a.overlay->picker->kind,
                  ostrel_tui::pick::PKind(ostrel_tui::pick::PickKind::PropKind, Path("p.md"), "qty"));
    }
}

TEST(PropEdit, AnAddedPropertyIsSelectedWhileItsValueIsAsked) {
    Note n;
    App& a = n.app();
    ostrel_tui::input::on_key(a, press(U'P'));
    answer(a, "mood");
    ASSERT_TRUE(a.overlay && a.overlay->prompt);
    EXPECT_EQ(a.overlay->prompt->ask.kind, ostrel_tui::pick::AskKind::EditProp);
    const auto sel = ostrel_tui::app::selected_prop(a);
    ASSERT_TRUE(sel.has_value());
    EXPECT_EQ(sel->second, "mood");
    n.s.box_seen();  // the value's prompt follows the name's: it takes keys typed once it was on screen
    answer(a, "glad");
    EXPECT_EQ(n.file(), with(kNote, "  city: Oslo\n", "  city: Oslo\nmood: glad\n"));
    EXPECT_EQ(ostrel_tui::app::selected_prop(a)->second, "mood");
}

}  // namespace prop_edit_test
