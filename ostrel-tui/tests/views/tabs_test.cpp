#include "ostrel_tui/draw/tabs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "support/screen.hpp"

namespace tabs_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::German;
using ostrel_tui::views::Model;
using ostrel_tui::views::Tab;
using ostrel_tui::views::TabKind;
using termkit::Rect;

Tab tab(TabKind kind, std::string path, std::string title) {
    return Tab{kind, std::move(path), std::nullopt, std::move(title), 0};
}

// Four tabs: a note, a note with an unsaved edit, the output of a running script, a new tab.
Model four_tabs() {
    Model m;
    m.tabs = {tab(TabKind::Note, "a.md", "a"), tab(TabKind::Note, "Long name.md", "Long name"),
              tab(TabKind::Output, "s.py", "s.py"), tab(TabKind::New, "", "New tab")};
    m.unsaved = {"Long name.md", "s.py"};
    m.running = {{"s.py", false}};
    return m;
}

TEST(Tabs, TextsAndColumns) {
    const Model m = four_tabs();
    EXPECT_EQ(tab_text(m, 0), " a ");
    EXPECT_EQ(tab_text(m, 1), " Long name ● ");
    EXPECT_EQ(tab_text(m, 2), " s.py … ");
    EXPECT_EQ(tab_text(m, 3), " New tab ");
    EXPECT_EQ(tab_cols(m), (std::vector<TabCol>{{0, 3}, {4, 17}, {18, 26}, {27, 36}}));
    EXPECT_EQ(tab_cols(Model{}), std::vector<TabCol>{});
}

// The markers by the kind of tab: an unsaved edit marks only tabs that show a file, a running script
// only its output.
TEST(Tabs, Markers) {
    struct Case {
        TabKind kind;
        std::string expected;
    };
    const Case cases[] = {
        {TabKind::Note, " x ● "},  {TabKind::Canvas, " x ● "}, {TabKind::Base, " x ● "},
        {TabKind::File, " x ● "},  {TabKind::Script, " x ● "}, {TabKind::Output, " x … "},
        {TabKind::Changes, " x "}, {TabKind::New, " x "},      {TabKind::Agent, " x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Model m;
        m.tabs = {tab(c.kind, "p", "x")};
        m.unsaved = {"p"};
        m.running = {{"p", true}};
        EXPECT_EQ(tab_text(m, 0), c.expected);
        m.unsaved.clear();
        m.running.clear();
        EXPECT_EQ(tab_text(m, 0), " x ");
    }
}

TEST(TabsDeathTest, TextOfNoTabIsAProgramError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)tab_text(four_tabs(), 4), "no tab");
}

// Columns count what the screen shows: wide characters two, combining marks with their letter, and a
// control character one, the blank it is drawn as.
TEST(Tabs, ColumnsOfWideAndOddTitles) {
    Model m;
    m.tabs = {tab(TabKind::Note, "n.md", "中文"), tab(TabKind::Note, "e.md", "e\u0301"),
              tab(TabKind::Note, "c.md", "a\x1b]52;b")};
    // The escape is shown as the six columns of "\u{1b}", as everywhere a name is shown.
    EXPECT_EQ(tab_cols(m), (std::vector<TabCol>{{0, 6}, {7, 10}, {11, 25}}));
    EXPECT_EQ(tab_text(m, 2), " a\\u{1b}]52;b ");
}

TEST(Tabs, HitTest) {
    struct Case {
        std::size_t current;
        Rect bar;
        std::uint16_t column;
        std::optional<std::size_t> hit;
    };
    const Rect wide{0, 0, 80, 1};
    const Rect narrow{5, 0, 20, 1};
    const Case cases[] = {
        {0, wide, 0, 0},
        {0, wide, 2, 0},
        {0, wide, 3, std::nullopt},  // the separator
        {0, wide, 4, 1},
        {0, wide, 16, 1},
        {0, wide, 17, std::nullopt},
        {0, wide, 35, 3},
        {0, wide, 36, std::nullopt},  // right of the last tab
        {0, wide, 79, std::nullopt},
        // The current tab ends at column 36 of the strip: a 20-column bar scrolls by 16.
        {3, narrow, 5, 1},
        {3, narrow, 6, std::nullopt},
        {3, narrow, 7, 2},
        {3, narrow, 24, 3},
        {3, narrow, 4, std::nullopt},  // left of the bar
        {3, narrow, 25, std::nullopt},
        // A current tab that fits does not scroll; no current tab neither.
        {1, narrow, 5, 0},
        {9, narrow, 5, 0},
    };
    Model m = four_tabs();
    for (const Case& c : cases) {
        SCOPED_TRACE("current " + std::to_string(c.current) + " column " + std::to_string(c.column));
        m.current = c.current;
        EXPECT_EQ(tab_at(m, c.bar, c.column), c.hit);
    }
    m.current = 3;
    EXPECT_EQ(tab_offset(m, tab_cols(m), 20), 16u);
    EXPECT_EQ(tab_offset(m, tab_cols(m), 36), 0u);
}

TEST(Tabs, KindLabels) {
    struct Case {
        TabKind kind;
        std::string path;
        std::string en, de;
    };
    const Case cases[] = {
        {TabKind::New, "", "New tab", "Neuer Tab"},
        {TabKind::Note, "a.md", "Note", "Notiz"},
        {TabKind::Canvas, "b.canvas", "Canvas", "Canvas"},
        {TabKind::Base, "c.base", "Base", "Base"},
        {TabKind::File, "img/Photo.PNG", "Image", "Bild"},
        {TabKind::File, "paper.PDF", "PDF", "PDF"},
        {TabKind::File, "song.mp3", "Audio", "Audio"},
        {TabKind::File, "data.zip", "Attachment", "Anhang"},
        {TabKind::File, "pdf", "Attachment", "Anhang"},
        {TabKind::Script, "s.py", "Script", "Skript"},
        {TabKind::Output, "s.py", "Output of a script", "Ausgabe eines Skripts"},
        {TabKind::Changes, "a.md", "Changes of a file", "Änderungen einer Datei"},
        {TabKind::Agent, "", "Agent", "Agent"},
        {TabKind::Graph, "", "Graph view", "Graphansicht"},
        {TabKind::Web, "", "Web page", "Webseite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.en);
        const Tab t = tab(c.kind, c.path, "t");
        EXPECT_EQ(kind_of(t), c.en);
        if (!c.de.empty()) {
            German de;
            EXPECT_EQ(ostrel_core::i18n::tr(kind_of(t)), c.de);
        }
    }
}

TEST(ViewsLine, LabelsOrSymbols) {
    const ViewItem items[] = {{"Files", "F", false}, {"Search", "S", true}, {"Bookmarks", "B", false}};
    struct Case {
        bool german;
        bool focused;
        std::uint16_t width;
        std::string expected;
    };
    const Case cases[] = {
        {false, false, 29, "[ Files |dim][·|dim][ Search |bold][·|dim][ Bookmarks |dim]"},
        {false, true, 40, "[ Files |dim][·|dim][ Search |bold+reversed][·|dim][ Bookmarks |dim]"},
        {false, false, 28, "[ F|dim][ S Search |bold][ B|dim]"},
        {false, true, 12, "[ F|dim][ S Sea… |bold+reversed][ B|dim]"},
        {false, false, 9, "[ F|dim][ S … |bold][ B|dim]"},
        {false, false, 3, "[ F|dim][ S  |bold][ B|dim]"},
        {true, false, 32, "[ Dateien |dim][·|dim][ Suche |bold][·|dim][ Lesezeichen |dim]"},
        {true, false, 31, "[ F|dim][ S Suche |bold][ B|dim]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.german ? "de " : "en ") + std::to_string(c.width));
        std::optional<German> de;
        if (c.german) de.emplace();
        const termkit::Line line = views_line(items, c.focused, c.width);
        EXPECT_EQ(ostrel_tui::testing::spans(line), c.expected);
        if (c.width >= 12) {
            EXPECT_LE(line.width(), c.width);
        }
        // The line uses modifiers only, so its colours-off form is the same.
        for (const termkit::Span& s : line.spans) {
            EXPECT_EQ(ostrel_tui::views::tinted(s.style, false), s.style);
        }
    }
}

}  // namespace tabs_test
