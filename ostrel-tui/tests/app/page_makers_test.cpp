#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/text/doc.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/read/note_page.hpp"
#include "support/app_setup.hpp"
#include "support/screen.hpp"

namespace page_makers_test {

using namespace std::chrono_literals;
using ostrel_core::clock::Reads;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_tui::app::App;
using ostrel_tui::app::PageRequest;
using ostrel_tui::read::Page;
using ostrel_tui::testing::AppSetup;

void show(App& a, Tab tab) {
    a.core.workspace.tabs.push_back(TabS::make(std::move(tab), Mode::Live));
    a.core.workspace.current = a.core.workspace.tabs.size() - 1;
}

std::vector<std::string> row_texts(const Page& page) {
    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(ostrel_tui::read::row_text(r));
    return rows;
}

// Makers that write down which of them ran and with what.
void install_recorders(App& a, std::string& said) {
    const auto plain = [&said](std::string name) {
        return [&said, name](const PageRequest& req) {
            said = name + " " + req.tab.path.bytes();
            return Page{};
        };
    };
    a.makers.canvas = [&said](const PageRequest& req, std::string_view text) {
        said = "canvas " + req.tab.path.bytes() + " [" + std::string(text) + "]";
        return Page{};
    };
    using Makers = ostrel_tui::app::PageMakers;
    a.makers.document = [&said](const PageRequest& req, const Makers::Read<std::string>& md) {
        said = "document " + req.tab.path.bytes() + " [" + (md ? "" : md.error().text()) + "]";
        return Page{};
    };
    a.makers.book = [&said](const PageRequest& req, const Makers::Read<ostrel_content::sheets::Book>& book,
                            bool) {
        said = "book " + req.tab.path.bytes() + " [" + (book ? "" : book.error().text()) + "]";
        return Page{};
    };
    a.makers.file = [&said](const PageRequest& req, const Makers::Read<ostrel_content::text::Doc>& doc,
                            bool raw, bool) {
        said = "file " + req.tab.path.bytes() + " " + (doc ? std::to_string(doc->kind) : "?") +
               (raw ? " raw" : "");
        return Page{};
    };
    a.makers.script = [&said](const PageRequest& req, std::string_view text,
                              std::span<const ostrel_tui::read::ScriptMark>, bool running) {
        said =
            "script " + req.tab.path.bytes() + " [" + std::string(text) + "]" + (running ? " running" : "");
        return Page{};
    };
    a.makers.output = [&said](const PageRequest& req, const std::optional<ostrel_tui::read::RunView>& run) {
        said = "output " + req.tab.path.bytes() + (run ? " run" : "");
        return Page{};
    };
    a.makers.diff = plain("diff");
    a.makers.agent = [&said](const PageRequest&, std::string_view text, const ostrel_tui::read::ChatHead&) {
        said = "agent [" + std::string(text) + "]";
        return Page{};
    };
}

TEST(PageMakers, DispatchByKind) {
    struct Case {
        Tab tab;
        bool raw;
        std::string said;
    };
    const Case cases[] = {
        {Tab::of_file(Path("b.canvas")), false, "canvas b.canvas [{\"nodes\":[]}]"},
        // The vault's files hold their own names: no document or workbook can be read from them.
        {Tab::of_file(Path("r.docx")), false, "document r.docx [This document could not be read.]"},
        {Tab::of_file(Path("p.pptx")), false, "document p.pptx [This document could not be read.]"},
        {Tab::of_file(Path("t.xlsx")), false, "book t.xlsx [This workbook could not be read.]"},
        {Tab::of_file(Path("t.ods")), false, "book t.ods [This workbook could not be read.]"},
        {Tab::of_file(Path("gone.xlsx")), false, "book gone.xlsx [The file could not be read.]"},
        {Tab::of_file(Path("x.json")), false, "file x.json 1"},
        {Tab::of_file(Path("x.json")), true, "file x.json 1 raw"},
        {Tab::of_file(Path("x.csv")), false, "file x.csv 5"},
        {Tab::of_file(Path("x.txt")), false, "file x.txt 0"},
        {Tab::of_file(Path("s.py")), false, "script s.py [print(1)\n]"},
        {Tab{Tab::Output, Path("s.py"), {}, {}}, false, "output s.py"},
        {Tab{Tab::Changes, Path("a.md"), {}, {}}, false, "diff a.md"},
        {Tab{Tab::Agent, {}, {}, {}}, false, "agent []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        AppSetup s;
        s.start({"a.md", "r.docx", "p.pptx", "t.xlsx", "t.ods", "x.json", "x.csv", "x.txt"});
        App& a = s.app();
        std::string said;
        install_recorders(a, said);
        a.docs.show_script(Path("s.py"), "print(1)\n");
        a.core.vault.held_docs.insert(Path("s.py"));
        a.core.vault.doc_texts[Path("b.canvas")] = "{\"nodes\":[]}";
        if (c.raw) a.raw.insert(c.tab.path);
        show(a, c.tab);
        ASSERT_TRUE(a.page());
        EXPECT_EQ(said, c.said);
    }
}

// The real makers, with nothing to show: a document that cannot be read, the chat of no session, a file's
// changes before the repository is read. Each page has its title and says why it is empty.
TEST(PageMakers, PagesWithNothingToShowSaySo) {
    struct Case {
        Tab tab;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {Tab::of_file(Path("r.docx")), {"r.docx", "The file could not be read."}},
        {Tab{Tab::Agent, {}, {}, {}}, {"Agent"}},
        // The changes of a file have their page; without a git service it says the repository is being read.
        {Tab{Tab::Changes, Path("d/a.md"), {}, {}}, {"a.md (changes)", "Reading the repository…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        AppSetup s;
        s.start({"a.md"});
        show(s.app(), c.tab);
        const auto page = s.app().page();
        ASSERT_TRUE(page);
        EXPECT_EQ(row_texts(*page), c.rows);
        EXPECT_EQ(page->fault(), std::nullopt);
    }
    AppSetup s;
    s.start({"a.md"});
    show(s.app(), Tab::of_file(Path("r.docx")));
    ostrel_tui::testing::German german;
    EXPECT_EQ(row_texts(*s.app().page()).back(), "Die Datei konnte nicht gelesen werden.");
}

// A file's view joins the key: shown as stored, read whole, and back again each build anew.
TEST(PageCache, ViewOfAFile) {
    AppSetup s;
    s.start({"a.md", "x.json"});
    App& a = s.app();
    std::string said;
    install_recorders(a, said);
    show(a, Tab::of_file(Path("x.json")));
    int builds = 0;
    a.page_maker = [&builds](App& app, const Tab& tab, std::size_t width) {
        ++builds;
        return ostrel_tui::app::build_page(app, tab, width);
    };
    a.page();
    a.raw.insert(Path("x.json"));
    a.page();
    EXPECT_EQ(said, "file x.json 1 raw");
    a.raw.erase(Path("x.json"));
    a.page();
    EXPECT_EQ(said, "file x.json 1");
    a.whole.insert(Path("x.json"));
    a.page();
    a.page();
    EXPECT_EQ(builds, 4);
}

// What else makes a page be built again: the vault's counts, the side-by-side setting of a diff, a run or
// an edit of an open script.
TEST(PageCache, MoreOfTheKey) {
    struct Case {
        std::string name;
        Tab tab;
        std::function<void(App&)> change;
        int builds;
    };
    const Case cases[] = {
        {"another file in the vault", Tab::of_file(Path("a.md")),
         [](App& a) { a.core.vault.files.push_back(Path("new.png")); }, 1},
        {"one note less", Tab::of_file(Path("a.md")), [](App& a) { a.core.vault.notes.pop_back(); }, 1},
        {"side by side for a diff", Tab{Tab::Changes, Path("a.md"), {}, {}},
         [](App& a) { a.core.settings.diff_split = !a.core.settings.diff_split; }, 1},
        {"side by side does not touch a note", Tab::of_file(Path("a.md")),
         [](App& a) { a.core.settings.diff_split = !a.core.settings.diff_split; }, 0},
        {"an edit of an open script", Tab::of_file(Path("s.py")),
         [](App& a) { a.docs.show_script(Path("s.py"), "print(2)\n"); }, 1},
        {"the same file as a script and as its output", Tab::of_file(Path("s.py")),
         [](App& a) { a.core.workspace.tabs.back().tab.kind = Tab::Output; }, 1},
        {"read whole", Tab::of_file(Path("x.json")), [](App& a) { a.whole.insert(Path("x.json")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md", "b.md"});
        App& a = s.app();
        show(a, c.tab);
        int builds = 0;
        a.page_maker = [&builds](App& app, const Tab& tab, std::size_t width) {
            ++builds;
            return ostrel_tui::app::build_page(app, tab, width);
        };
        a.page();
        c.change(a);
        a.page();
        a.page();
        EXPECT_EQ(builds - 1, c.builds);
    }
}

// A page built from the clock is built again when the clock moved past what it read; one that took 50 ms
// or more not before as long again has passed after it ended.
TEST(PageCache, ClockAndHold) {
    struct Case {
        std::string name;
        Reads reads;
        std::chrono::milliseconds took;
        // Steps after the first build: how far the clock moves, and whether the page is built again then.
        std::vector<std::pair<std::chrono::milliseconds, bool>> steps;
    };
    const Case cases[] = {
        {"the time of day, built quickly: again on the next second",
         Reads::Time,
         10ms,
         {{0ms, false}, {30ms, false}, {20ms, true}, {500ms, false}, {500ms, true}}},
        {"the time of day, built in 80 ms: held until 80 ms after its end though the second moved on",
         Reads::Time,
         80ms,
         {{0ms, false}, {79ms, false}, {1ms, true}}},
        {"built in 3 s: held 3 s", Reads::Time, 3000ms, {{0ms, false}, {2999ms, false}, {1ms, true}}},
        {"the date only: not again within the day", Reads::Date, 10ms, {{1000ms, false}, {60'000ms, false}}},
        {"nothing of the clock: never again by time, slow or not",
         Reads::None,
         3000ms,
         {{3000ms, false}, {48h, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        s.open("a.md");
        s.clock.wall_time += 950ms;  // the first build ends after the second moved on
        int builds = 0;
        a.page_maker = [&](App&, const Tab&, std::size_t) {
            ++builds;
            ostrel_core::clock::read(c.reads);
            s.clock.advance(c.took);
            return std::make_shared<const Page>();
        };
        a.page();
        ASSERT_EQ(builds, 1);
        for (const auto& [move, again] : c.steps) {
            s.clock.advance(move);
            const int before = builds;
            a.page();
            // A step that built again took the build's own time too.
            EXPECT_EQ(builds - before, again ? 1 : 0) << "after " << move.count() << " ms";
        }
    }
}

// A page built inside another computation that records its clock reads leaves its level to that one.
TEST(PageCache, TheOuterComputationSeesThePagesReads) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    s.open("a.md");
    a.page_maker = [](App&, const Tab&, std::size_t) {
        ostrel_core::clock::read(Reads::Date);
        return std::make_shared<const Page>();
    };
    const auto [page, seen] = ostrel_core::clock::seen([&] { return a.page(); });
    EXPECT_EQ(seen.level, Reads::Date);
    EXPECT_EQ(a.page_cache->seen.level, Reads::Date);
    // Served from the cache the page reads nothing, and the outer level stays as it was.
    const auto [again, seen_again] = ostrel_core::clock::seen([&] { return a.page(); });
    EXPECT_EQ(again, page);
    EXPECT_EQ(seen_again.level, Reads::None);
}

// A hundred frames of an unchanged reading tab build its page once.
TEST(PageCache, HundredFramesOneBuild) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    a.core.vault.set_text(Path("a.md"), "# Title\n\nSome text with a [[b]] link.\n\n```\ncode\n```\n");
    s.open("a.md");
    int builds = 0;
    a.page_maker = [&builds](App& app, const Tab& tab, std::size_t width) {
        ++builds;
        return ostrel_tui::app::build_page(app, tab, width);
    };
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    for (int i = 0; i < 100; ++i) {
        ostrel_tui::frame::draw(a, buf);
        s.clock.advance(16ms);
    }
    EXPECT_EQ(builds, 1);
}

TEST(PageWith, TitleTextAndTrimmedEnd) {
    struct Case {
        std::string name;
        std::string path;
        std::optional<std::string> text;  // none: the note is not in the vault
        std::size_t width;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"empty lines at the end are dropped", "n.md", "text\n\n\n\n", 40, {"n", "", "text"}},
        {"an empty note shows its title alone", "n.md", "", 40, {"n"}},
        {"a path that is no note shows its title alone", "gone.md", std::nullopt, 40, {"gone"}},
        {"the title wraps to the width", "d/long name.md", "x", 5, {"long", "name", "", "x"}},
        {"a width below 1 is 1", "ab.md", "", 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"n.md", "d/long name.md", "ab.md"});
        App& a = s.app();
        if (c.text) a.core.vault.set_text(Path(c.path), *c.text);
        const Page page = ostrel_tui::read::page_with(a.core, Path(c.path), c.width, a.theme, {},
                                                      [](const Path&) { return std::nullopt; });
        EXPECT_EQ(row_texts(page), c.rows);
        EXPECT_EQ(page.fault(), std::nullopt);
        ASSERT_FALSE(page.rows.empty());
        EXPECT_TRUE(page.rows[0].spans[0].style.add.has(termkit::Modifier::Bold));
    }
}

}  // namespace page_makers_test
