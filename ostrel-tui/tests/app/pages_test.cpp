#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/app_setup.hpp"
#include "support/screen.hpp"

namespace pages_test {

using namespace std::chrono_literals;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;

// Makes the tab current, as a new tab at the end.
void show(App& a, Tab tab) {
    a.core.workspace.tabs.push_back(TabS::make(std::move(tab), Mode::Live));
    a.core.workspace.current = a.core.workspace.tabs.size() - 1;
}

Tab tab_of(std::string_view path) {
    return Tab::of_file(Path(path));
}

// A page maker that counts its builds and, when asked, reads the date.
struct Counting {
    int builds = 0;
    bool reads_date = false;
    ostrel_tui::app::PageMaker maker() {
        return [this](App&, const Tab&, std::size_t) {
            ++builds;
            if (reads_date) ostrel_core::clock::read(ostrel_core::clock::Reads::Date);
            return std::make_shared<const ostrel_tui::read::Page>();
        };
    }
};

TEST(Pages, Widths) {
    struct Case {
        std::string name;
        termkit::Size size;
        Tab tab;
        bool readable;
        bool recovery;
        std::size_t expected;
    };
    const Case cases[] = {
        {"beside the file tree", {80, 24}, tab_of("a.md"), true, false, 56},
        {"a note in readable width", {200, 50}, tab_of("a.md"), true, false, 80},
        {"a note in full width", {200, 50}, tab_of("a.md"), false, false, 158},
        {"a canvas in readable width", {200, 50}, tab_of("b.canvas"), true, false, 80},
        {"a script's output in readable width",
         {200, 50},
         Tab{Tab::Output, Path("s.py"), {}, {}},
         true,
         false,
         80},
        {"the agent in readable width", {200, 50}, Tab{Tab::Agent, {}, {}, {}}, true, false, 80},
        {"a data file is never narrowed", {200, 50}, tab_of("x.json"), true, false, 158},
        {"a script is never narrowed", {200, 50}, tab_of("s.py"), true, false, 158},
        {"not while the recovery view is open", {200, 50}, tab_of("a.md"), true, true, 158},
        {"a narrow terminal", {50, 20}, tab_of("a.md"), true, false, 48},
        {"too small for a frame", {29, 20}, tab_of("a.md"), true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        App& a = s.app();
        a.core.settings.readable = c.readable;
        a.resize(c.size.width, c.size.height);
        if (c.recovery) a.recovery.emplace();
        show(a, c.tab);
        EXPECT_EQ(a.page_width(), c.expected);
    }
}

TEST(Pages, WhichTabsHaveAPage) {
    struct Case {
        Tab tab;
        bool page;
    };
    const Case cases[] = {
        {tab_of("a.md"), true},
        {tab_of("b.canvas"), true},
        {tab_of("s.py"), true},
        {Tab{Tab::Output, Path("s.py"), {}, {}}, true},
        {tab_of("x.json"), true},
        {tab_of("x.csv"), true},
        {tab_of("r.docx"), true},
        {tab_of("p.png"), false},
        {tab_of("d.pdf"), false},
        {tab_of("t.base"), false},
        {Tab{}, false},
        {Tab{Tab::Graph, {}, {}, {}}, false},
        {Tab{Tab::Web, {}, {}, "https://example.org"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab.path.bytes() + " " + std::to_string(c.tab.kind));
        AppSetup s;
        App& a = s.app();
        Counting counting;
        a.page_maker = counting.maker();
        show(a, c.tab);
        EXPECT_EQ(a.page() != nullptr, c.page);
        EXPECT_EQ(counting.builds, c.page ? 1 : 0);
    }
}

// What makes the page of the current note be built again, and what does not.
TEST(Pages, TheCacheKey) {
    struct Case {
        std::string name;
        std::function<void(AppSetup&)> change;
        int builds;
    };
    const Case cases[] = {
        {"nothing", [](AppSetup&) {}, 0},
        {"a reloaded document", [](AppSetup& s) { ++s.app().reloads; }, 1},
        {"an open document put in", [](AppSetup& s) { s.app().docs.show_script(Path("s.py"), "x\n"); }, 1},
        {"a fold in the note", [](AppSetup& s) { s.app().folds[Path("a.md")] = {0}; }, 1},
        {"a fold in another note", [](AppSetup& s) { s.app().folds[Path("b.md")] = {0}; }, 0},
        {"the theme", [](AppSetup& s) { s.app().theme.colours = false; }, 1},
        {"a new size", [](AppSetup& s) { s.app().resize(120, 40); }, 1},
        // The find line marks hits on the page it has; the page stays.
        {"the find line opens for the note",
         [](AppSetup& s) {
             s.app().find = ostrel_tui::views::Find{{}, Path("a.md"), 0};
         },
         0},
        {"the find line opens for another note",
         [](AppSetup& s) {
             s.app().find = ostrel_tui::views::Find{{}, Path("b.md"), 0};
         },
         0},
        {"read whole", [](AppSetup& s) { s.app().whole.insert(Path("a.md")); }, 1},
        // Only other files are shown as stored (ViewOfAFile).
        {"shown raw", [](AppSetup& s) { s.app().raw.insert(Path("a.md")); }, 0},
        {"an edit of the vault", [](AppSetup& s) { s.app().core.vault.set_text(Path("b.md"), "new"); }, 1},
        {"the note could not be read", [](AppSetup& s) { s.app().core.vault.mark_unreadable(Path("a.md")); },
         1},
        {"another note is current", [](AppSetup& s) { s.open("b.md"); }, 1},
        {"a message", [](AppSetup& s) { s.app().note("Copied."); }, 0},
        {"a wake-up", [](AppSetup& s) { s.app().take_in({ostrel_core::effects::Effect::wake(1s)}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md", "b.md"});
        App& a = s.app();
        s.open("a.md");
        Counting counting;
        a.page_maker = counting.maker();
        const auto first = a.page();
        ASSERT_EQ(counting.builds, 1);
        EXPECT_EQ(a.page(), first);  // asking again costs only the key
        c.change(s);
        a.page();
        a.page();
        EXPECT_EQ(counting.builds - 1, c.builds);
    }
    AppSetup s;
    s.start({"a.md"});
    s.open("a.md");
    Counting counting;
    s.app().page_maker = counting.maker();
    s.app().page();
    {
        ostrel_tui::testing::German german;
        s.app().page();
    }
    EXPECT_EQ(counting.builds, 2);  // the language
}

// A page that shows the date is built again on the next day; the loop wakes for it and the tick draws it.
TEST(Pages, ADatedPageWakesTheLoop) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    s.open("a.md");
    Counting counting;
    counting.reads_date = true;
    a.page_maker = counting.maker();
    a.page();
    const auto now = s.clock.instant_time;
    EXPECT_EQ(a.deadline(), now + 1h);  // midnight is a day away; a date is looked at again hourly
    a.dirty = false;
    a.tick(now);
    EXPECT_FALSE(a.dirty);
    s.clock.advance(24h);
    EXPECT_EQ(a.deadline(), s.clock.instant_time);
    a.tick(s.clock.instant_time);
    EXPECT_TRUE(a.dirty);
    a.page();
    EXPECT_EQ(counting.builds, 2);

    // While the note is edited, only the editor is shown: the date wakes nothing.
    a.editors.emplace(s.current_id(), ostrel_tui::editor::Ed(Path("a.md"), "", 0, a.clip))
        .first->second.editing = true;
    EXPECT_EQ(a.deadline(), std::nullopt);
    s.clock.advance(24h);
    a.dirty = false;
    a.tick(s.clock.instant_time);
    EXPECT_FALSE(a.dirty);
}

// A base table that shows the date refreshes by itself as well.
TEST(Pages, ADatedBaseTableWakesTheLoop) {
    AppSetup s;
    App& a = s.app();
    show(a, tab_of("t.base"));
    auto seen = ostrel_core::clock::seen([] {
                    ostrel_core::clock::read(ostrel_core::clock::Reads::Date);
                    return 0;
                }).second;
    a.base_cache = ostrel_tui::app::BaseEntry{Path("t.base"), seen};
    EXPECT_EQ(a.deadline(), s.clock.instant_time + 1h);
    s.clock.advance(24h);
    a.dirty = false;
    a.tick(s.clock.instant_time);
    EXPECT_TRUE(a.dirty);
    a.base_cache->path = Path("other.base");
    EXPECT_EQ(a.deadline(), std::nullopt);
}

TEST(Pages, ReadingAFile) {
    using Reader = ostrel_tui::app::Reader<std::string>;
    // Reads the file's name; within the page limits a file called "big" is refused as too large.
    const Reader reader{
        [](const Path& full, const ostrel_core::fs::File&) -> ostrel_core::errors::Result<std::string> {
            using ostrel_core::errors::Error;
            using ostrel_core::errors::ErrorKind;
            if (full.file_name() == "bad") {
                return std::unexpected(
                    Error::own(ErrorKind::InvalidData, "This document could not be read."));
            }
            if (full.file_name() == "big" && ostrel_core::content::limits().view_text_mb != 0) {
                return std::unexpected(Error::own(ErrorKind::Other, "The file is larger than 4 MB."));
            }
            return std::string(full.file_name());
        },
        [](const Path& full, const ostrel_core::fs::File&) { return full.file_name() == "big"; },
    };
    AppSetup none;
    EXPECT_EQ(none.app().read_file(Path("x"), reader),
              std::unexpected(std::string("The file could not be read.")));

    AppSetup s;
    s.start({"a.md"});
    for (const char* name : {"small", "bad", "big"}) s.write(name, name);
    App& a = s.app();
    EXPECT_EQ(a.read_file(Path("small"), reader), "small");
    EXPECT_EQ(a.read_file(Path("bad"), reader),
              std::unexpected(std::string("This document could not be read.")));
    EXPECT_EQ(a.read_file(Path("big"), reader),
              std::unexpected(std::string(
                  "The file is larger than 4 MB. The command “Load the whole file” shows all of it.")));
    for (const char* hostile : {"/etc/passwd", "../v/small", "d/../../small", ""}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(a.read_file(Path(hostile), reader),
                  std::unexpected(std::string("The file could not be read.")));
    }
    a.whole.insert(Path("big/"));  // the same path, spelled otherwise
    EXPECT_EQ(a.read_file(Path("big"), reader), "big");
    EXPECT_NE(ostrel_core::content::limits().view_text_mb, 0u);  // the limits are back afterwards
}

TEST(Pages, UnreadableAndTheTextAsSeen) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    s.open("a.md");
    EXPECT_FALSE(a.unreadable());
    a.core.vault.mark_unreadable(Path("a.md"));
    EXPECT_TRUE(a.unreadable());
    show(a, Tab{Tab::Changes, Path("a.md"), {}, {}});
    EXPECT_FALSE(a.unreadable());

    // The note's page shows its unsaved edit.
    s.open("b.md");
    a.core.vault.set_text(Path("b.md"), "edited");
    const auto page = a.page();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->rows.size(), 3u);  // the title, a blank row, the text
    EXPECT_EQ(ostrel_tui::read::row_text(page->rows[2]), "edited");

    a.docs.show_script(Path("s.py"), "print(1)\n");
    a.core.vault.held_docs.insert(Path("s.py"));
    EXPECT_EQ(a.doc_text(Path("s.py")), "print(1)\n");
    const auto board = ostrel_core::canvas::Doc::parse(R"({"nodes":[],"edges":[]})").value();
    a.docs.hold(Path("c.canvas"), board);
    EXPECT_EQ(a.doc_text(Path("c.canvas")), board.serialize());
    a.docs.hand_over();
    // Handed over and not kept by the vault: the file's text, which here is none.
    EXPECT_EQ(a.doc_text(Path("c.canvas")), std::nullopt);
}

// The keys of pages that are no file start with the byte 0x01 and then their own name, so no path can
// take them; a hex escape running on into the name would change that byte.
TEST(Pages, KeysOfPagesThatAreNoFile) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    show(a, Tab{Tab::Changes, Path("a.md"), {}, {}});
    ASSERT_TRUE(a.page_key());
    EXPECT_EQ(a.page_key()->text, std::string("\x01") + "diff/false/0/false//a.md");
    show(a, Tab{Tab::Agent, {}, {}, {}});
    ASSERT_TRUE(a.page_key());
    EXPECT_EQ(a.page_key()->text, std::string("\x01") + "agent/");
}

}  // namespace pages_test
