#include "ostrel_tui/draw/frame.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/draw/frame_parts.hpp"
#include "support/screen.hpp"

namespace frame_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::German;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Rect;

// A small vault: Projects/Work/Plan.md open and bookmarked, the tree with one folder open.
v::Model small_vault() {
    v::Model m;
    m.vault_open = true;
    m.vault_name = "notes";
    m.tabs = {{v::TabKind::Note, "Projects/Work/Plan.md", std::nullopt, "Plan", 1},
              {v::TabKind::New, "", std::nullopt, "New tab", 2}};
    m.current = 0;
    m.history_len = 2;
    m.history_pos = 1;
    m.bookmarked = {"Projects/Work/Plan.md"};
    m.tree = {
        {"Projects", "Projects", "", 0, v::TreeKind::OpenFolder},
        {"Projects/Work", "Work", "", 1, v::TreeKind::OpenFolder},
        {"Projects/Work/Plan.md", "Plan", "", 2, v::TreeKind::File},
        {"Inbox", "Inbox", "", 0, v::TreeKind::ClosedFolder},
        {"Readme.md", "Readme", "", 0, v::TreeKind::File},
    };
    m.tree_selected = "Readme.md";
    m.counts = v::Counts{2, 1234, 5678};
    return m;
}

std::vector<std::string> draw_rows(const v::Model& m, std::uint16_t w, std::uint16_t h) {
    Buffer buf(Rect{0, 0, w, h});
    Frame frame{buf, buf.area(), std::nullopt};
    draw(frame, m);
    return buf.rows();
}

// Rows of the buffer with their trailing blanks dropped, for comparing whole screens.
std::vector<std::string> trimmed(const Buffer& buf) {
    std::vector<std::string> rows = buf.rows();
    for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

struct Drawing {
    Buffer buf;
    v::Drawn drawn;
    std::optional<termkit::Position> cursor;
};

Drawing drawing(const v::Model& m, std::uint16_t w, std::uint16_t h) {
    Drawing d{Buffer(Rect{0, 0, w, h}), {}, {}};
    Frame frame{d.buf, d.buf.area(), std::nullopt};
    d.drawn = draw(frame, m);
    d.cursor = frame.cursor;
    return d;
}

// Below 30 × 6 the screen holds only the too-small text, wrapped, with the held-back quit before it, and
// the frame records nothing.
TEST(Frame, TooSmall) {
    struct Case {
        std::uint16_t w, h;
        v::QuitState quit;
        bool german;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {29,
         10,
         v::QuitState::None,
         false,
         {"Terminal too small (30×6)", "", "", "", "", "", "", "", "", ""}},
        {29,
         3,
         v::QuitState::NotAllSaved,
         false,
         {"Not quit: not all could be", "saved. Terminal too small", "(30×6)"}},
        // Another program writing the settings is no loss: the plain text.
        {40, 5, v::QuitState::SettingsBusy, false, {"Terminal too small (30×6)", "", "", "", ""}},
        {12, 2, v::QuitState::None, false, {"Terminal too", "small (30×6)"}},
        {29, 2, v::QuitState::None, true, {"Terminal zu klein (30×6)", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        std::optional<German> de;
        if (c.german) de.emplace();
        v::Model m = small_vault();
        m.quit = c.quit;
        m.quit_stamp = 7;
        m.changed_on_disk = "Readme.md";
        m.overlay = v::KeyHelp{};
        const Drawing d = drawing(m, c.w, c.h);
        EXPECT_EQ(trimmed(d.buf), c.expected);
        EXPECT_EQ(d.drawn.quit_stamp, std::nullopt);
        EXPECT_EQ(d.drawn.changed_on_disk, std::nullopt);
        EXPECT_FALSE(d.drawn.help);
        EXPECT_EQ(runs(d.buf, 0, 0, 5), "[" + d.buf.rows()[0].substr(0, 5) + "|]");
    }
}

// Whole screens of one small vault: the layout's three shapes (left pane beside the main pane, the left
// pane over the whole main row, both side panes), colours on and off, English and German.
TEST(Frame, WholeScreens) {
    struct Case {
        const char* name;
        std::uint16_t w, h;
        void (*tweak)(v::Model&);
        bool german;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"80x12 files, main focused",
         80,
         12,
         [](v::Model&) {},
         false,
         {" Plan │ New tab", " ‹ ›  Projects / Work / Plan ★", " ▤ Files  / ★        │",
          " ▾ Projects          │", "   ▾ Work            │", "       Plan          │",
          " ▸ Inbox             │", "   Readme            │", "                     │",
          "                     │", "                     │",
          " READ   ? keys                2 backlinks  1,234 words  5,678 characters  notes"}},
        // Narrow: the focused left pane covers the main row; the counts give way to the message area.
        {"59x10 narrow",
         59,
         10,
         [](v::Model& m) { m.focus = v::Focus::Left; },
         false,
         {" Plan │ New tab", " ‹ ›  Projects / Work / Plan ★",
          " Files · Search · Bookmarks                               │",
          " ▾ Projects                                               │",
          "   ▾ Work                                                 │",
          "       Plan                                               │",
          " ▸ Inbox                                                  │",
          "   Readme                                                 │",
          "                                                          │",
          " READ   ? keys                                       notes"}},
        {"120x8 both panes",
         120,
         8,
         [](v::Model& m) {
             m.right_shown = true;
             m.focus = v::Focus::Right;
             m.right_rows = {
                 {"Linked mentions 2", "", false, 5}, {"Alpha", "Work", true, 7}, {"Beta", "", true, 7}};
             m.right_selected = 1;
         },
         false,
         {" Plan │ New tab", " ‹ ›  Projects / Work / Plan ★",
          " Files · Search · Bookmarks  │                                                            │ ← "
          "Backlinks  → "
          "# ≡ ± ↺",
          " ▾ Projects                  │                                                            │ "
          "Linked mentions 2",
          "   ▾ Work                    │                                                            │ Alpha "
          "          "
          "       Work",
          "       Plan                  │                                                            │ Beta",
          " ▸ Inbox                     │                                                            │",
          " READ   ? keys                                                        2 backlinks  1,234 words  "
          "5,678 "
          "characters  notes"}},
        {"100x9 German, colours off, git changes",
         100,
         9,
         [](v::Model& m) {
             m.colours = false;
             m.right_shown = true;
             m.focus = v::Focus::Left;
             m.git_changes = v::Changes{{{"Projects/Work/Plan.md", 1}, {"Readme.md", 0}}};
         },
         true,
         {" Plan │ New tab", " ‹ ›  Projects / Work / Plan ★",
          " ▤ Dateien  / ★         │                                                  │ ← Backlinks  → # ≡ ± "
          "↺",
          " ▾ Projects M           │                                                  │",
          "   ▾ Work M             │                                                  │",
          "       Plan M           │                                                  │",
          " ▸ Inbox                │                                                  │",
          "   Readme A             │                                                  │",
          " READ   ? Tasten                                    2 Backlinks  1,234 Wörter  5,678 Zeichen  "
          "notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<German> de;
        if (c.german) de.emplace();
        v::Model m = small_vault();
        c.tweak(m);
        const Drawing d = drawing(m, c.w, c.h);
        EXPECT_EQ(trimmed(d.buf), c.expected);
        EXPECT_EQ(d.cursor, std::nullopt);
    }
}

v::Tab note_tab(std::string path, std::string title) {
    return {v::TabKind::Note, std::move(path), std::nullopt, std::move(title), 0};
}

// The tab bar scrolls to the current tab and clips the strip cluster by cluster: a wide character cut by
// either edge shows as a blank, separators are dim, the current tab bold and reversed.
TEST(Frame, TabBar) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::size_t current;
        std::string expected;
    };
    const Case cases[] = {
        {"ten tabs, the last current",
         {"漢字漢字漢字", "a", "b", "c", "d", "e", "f", "g", "hh", "ii"},
         9,
         "[  |][│|dim][ a |][│|dim][ b |][│|dim][ c |][│|dim][ d |][│|dim][ e |][│|dim][ f |][│|dim][ g "
         "|][│|dim]"
         "[ hh |][│|dim][ ii |bold+reversed]"},
        {"a wide character cut by the right edge",
         {"a", std::string(34, 'x') + "漢", "b"},
         0,
         "[ a |bold+reversed][│|dim][ " + std::string(34, 'x') + " |]"},
        {"all fit", {"a", "b"}, 1, "[ a |][│|dim][ b |bold+reversed][" + std::string(33, ' ') + "|]"},
        {"no current tab", {"a"}, 5, "[ a " + std::string(37, ' ') + "|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        for (const std::string& t : c.titles) m.tabs.push_back(note_tab(t + ".md", t));
        m.current = c.current;
        Buffer buf(Rect{0, 0, 40, 1});
        Frame frame{buf, buf.area(), std::nullopt};
        tab_bar(frame, m, buf.area());
        EXPECT_EQ(runs(buf, 0, 0, 40), c.expected);
        EXPECT_TRUE(buf.check_invariant());
    }
}

// The path line: arrows dim when there is no way back or forward, the folders and slashes dim, the name
// bold without its extension, a bookmark's star cyan; any other tab shows its title; hostile names are
// shown with their control and direction characters made visible.
TEST(Frame, PathLine) {
    struct Case {
        const char* name;
        v::Tab tab;
        std::size_t pos, len;
        bool bookmarked, colours;
        std::string expected;
    };
    const std::string arrows_dim = "[ |][‹|dim][ |][›|dim][  |]";
    const Case cases[] = {
        {"bookmarked, back only", note_tab("Projects/Work/Plan.md", "Plan"), 1, 2, true, true,
         "[ |][‹|][ |][›|dim][  |][Projects|dim][ / |dim][Work|dim][ / |dim][Plan|bold][ ★| fg=c6]"},
        {"colours off", note_tab("Plan.md", "Plan"), 0, 3, true, false,
         "[ |][‹|dim][ |][›|][  |][Plan|bold][ ★|]"},
        {"two dots", note_tab("archive.tar.gz", "archive"), 0, 0, false, true,
         arrows_dim + "[archive.tar|bold]"},
        {"a leading dot", note_tab(".hidden", ".hidden"), 0, 0, false, true, arrows_dim + "[.hidden|bold]"},
        {"a view tab",
         {v::TabKind::Graph, "", std::nullopt, "Graph view", 0},
         0,
         0,
         false,
         true,
         arrows_dim + "[Graph view|bold]"},
        {"hostile names", note_tab("a\x1b]52;c;x\x07/b\u202e.md", "b"), 0, 0, false, true,
         arrows_dim + "[a\\u{1b}]52;c;x\\u{7}|dim][ / |dim][b\\u{202e}|bold]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        m.colours = c.colours;
        m.tabs = {c.tab};
        m.history_pos = c.pos;
        m.history_len = c.len;
        if (c.bookmarked) m.bookmarked = {c.tab.path};
        EXPECT_EQ(ostrel_tui::testing::spans(path_line(m)), c.expected);
    }
}

// A model full of what a hostile vault can hold: control characters, direction controls, very long and
// wide names, deep folders, a selection and offsets far past the rows.
v::Model hostile(std::size_t overlay) {
    v::Model m = small_vault();
    const std::string evil =
        "\x1b]52;c;eA==\x07\u202e\u2066漢\x7f\xc2\x85\xff" + std::string(300, 'w') + "字";
    m.tabs.push_back({v::TabKind::Note, evil + "/" + evil + ".md", std::nullopt, evil, 9});
    m.tabs.push_back({v::TabKind::Output, "s.py", std::nullopt, evil, 10});
    m.current = 2;
    m.bookmarked.insert(m.tabs[2].path);
    m.unsaved.insert(m.tabs[2].path);
    m.running = {{evil + ".py", false}, {"s.py", true}, {"b.py", false}};
    m.tree.push_back({evil, evil, evil, 500, v::TreeKind::File});
    m.tree.push_back({evil + "/", evil, "", 70000, v::TreeKind::OpenFolder});
    m.tree_selected = evil;
    m.tree_scroll = 1u << 30;
    m.git_changes = v::Changes{{{evil, 200}, {"Readme.md", 4}}};
    m.msg = {evil, true};
    m.watch_problem = evil;
    m.vault_name = evil;
    m.editor = v::EditorShown{v::EditorMode::Insert, m.tabs[2].path};
    m.held = {m.tabs[2].path};
    m.search = {evil, 10000, true};
    m.search_rows = {{evil, evil, true, 10}, {evil, "", false, 6}, {evil, evil, true, 200}};
    m.mark_rows = m.search_rows;
    m.right_rows = m.search_rows;
    m.right_selected = 1u << 30;
    m.search_selected = 1u << 30;
    m.height = 0xFFFF;
    switch (overlay % 4) {
        case 1:
            m.overlay = v::KeyHelp{{{v::Ctx::FindInNote, {{evil, evil}, {"k", evil}, {evil, "d"}}},
                                    {static_cast<v::Ctx>(200), {}}},
                                   1u << 30};
            break;
        case 2:
            m.overlay = v::PickerShown{static_cast<v::PKind>(250),
                                       {evil, 5000, true},
                                       1u << 30,
                                       {{evil, evil}, {"", ""}, {evil, ""}},
                                       {},
                                       {}};
            break;
        case 3:
            m.overlay = v::PromptShown{evil, evil, {evil, 3, false}, evil, overlay > 4};
            break;
        default:
            break;
    }
    return m;
}

// Drawn into any area of a larger buffer, a frame writes only inside that area, leaves every cell a whole
// cluster without control characters, and puts the cursor inside the area.
TEST(Frame, StaysInsideItsArea) {
    const Rect areas[] = {{5, 3, 0, 0},   {5, 3, 1, 1},    {5, 3, 1, 40},   {5, 3, 120, 1}, {5, 3, 29, 10},
                          {5, 3, 30, 6},  {5, 3, 59, 20},  {5, 3, 60, 20},  {5, 3, 80, 24}, {5, 3, 99, 30},
                          {5, 3, 100, 8}, {5, 3, 120, 40}, {0, 0, 300, 100}};
    for (std::size_t overlay = 0; overlay < 6; ++overlay) {
        for (const Rect& area : areas) {
            SCOPED_TRACE(testing::Message()
                         << "overlay " << overlay << ", " << area.width << "x" << area.height);
            v::Model m = hostile(overlay);
            m.focus = static_cast<v::Focus>(overlay % 3);
            m.right_shown = true;
            m.right_view = overlay % 2 ? v::RightView::Git : v::RightView::Tags;
            m.left_view = static_cast<v::LeftView>((overlay / 2) % 3);
            m.colours = overlay % 4 != 0;
            const Rect outer{0, 0, static_cast<std::uint16_t>(area.right() + 3),
                             static_cast<std::uint16_t>(area.bottom() + 2)};
            Buffer buf(outer);
            for (std::uint16_t y = 0; y < outer.height; ++y) {
                for (std::uint16_t x = 0; x < outer.width; ++x) buf.at(x, y).symbol = "#";
            }
            Frame frame{buf, area, std::nullopt};
            draw(frame, m);
            EXPECT_TRUE(buf.check_invariant());
            std::size_t outside = 0;
            for (std::uint16_t y = 0; y < outer.height; ++y) {
                for (std::uint16_t x = 0; x < outer.width; ++x) {
                    if (!area.contains({x, y}) && buf.at(x, y).symbol != "#") ++outside;
                }
            }
            EXPECT_EQ(outside, 0u);
            if (frame.cursor) {
                EXPECT_TRUE(area.contains(*frame.cursor));
            }
        }
    }
}

// The panes other views draw get their areas in order: the main pane unless a side pane covers it, the
// git views with the sidebar's focus; the changed-on-disk question is recorded whenever a frame is laid out.
TEST(Frame, Painters) {
    struct Case {
        const char* name;
        std::uint16_t w, h;
        v::Focus focus;
        v::RightView right;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"both panes",
         120,
         20,
         v::Focus::Right,
         v::RightView::Git,
         {"main 30,2 60x17", "git 92,3 27x16 focused"}},
        {"a list in the sidebar", 120, 20, v::Focus::Main, v::RightView::Tags, {"main 30,2 60x17"}},
        {"narrow: the sidebar covers the main row",
         50,
         10,
         v::Focus::Right,
         v::RightView::History,
         {"git 2,3 47x6 focused"}},
        {"too small", 29, 10, v::Focus::Main, v::RightView::Git, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m = small_vault();
        m.right_shown = true;
        m.focus = c.focus;
        m.right_view = c.right;
        m.overlay = v::KeyHelp{};
        m.changed_on_disk = "Readme.md";
        std::vector<std::string> calls;
        auto text = [](Rect r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height);
        };
        Painters painters;
        painters.main = [&](Frame&, Rect r) { calls.push_back("main " + text(r)); };
        painters.git = [&](Frame&, Rect r, bool focused) {
            calls.push_back("git " + text(r) + (focused ? " focused" : ""));
        };
        Buffer buf(Rect{0, 0, c.w, c.h});
        Frame frame{buf, buf.area(), std::nullopt};
        const v::Drawn drawn = draw(frame, m, painters);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(drawn.help, !c.expected.empty());
        EXPECT_EQ(drawn.changed_on_disk.has_value(), !c.expected.empty());
    }
}

// Where a box that stands aside goes: clear of the typed field and what belongs with it where its frame and
// key line fit there (cut to it when it does not fit whole), else clear of the typed row alone; the whole
// screen when nothing is kept in sight.
TEST(Frame, ARoomStandingAsideKeepsTheTypedRowsInSight) {
    const Rect screen{0, 0, 80, 24};
    struct Case {
        const char* name;
        std::optional<Typing> keep;
        std::uint16_t height;
        Rect room;
    };
    const Case cases[] = {
        {"nothing typed into", std::nullopt, 10, screen},
        {"a row near the top: below it", Typing::line(3), 10, {0, 4, 80, 20}},
        {"a row near the bottom: above it", Typing::line(20), 10, {0, 0, 80, 20}},
        {"a picker's box: below it when the box fits there",
         Typing::line(3).with({2, 2, 76, 10}),
         12,
         {0, 12, 80, 12}},
        {"too tall for that: cut to the room below the box",
         Typing::line(3).with({2, 2, 76, 10}),
         13,
         {0, 12, 80, 12}},
        {"no room for a key line beside the box: below the input line alone",
         Typing::line(3).with({2, 2, 76, 21}),
         13,
         {0, 4, 80, 20}},
        {"a completion list above the row: above the list",
         Typing::line(15).with({10, 9, 20, 6}),
         9,
         {0, 0, 80, 9}},
        {"a row off the screen", Typing::line(30), 10, screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Room(screen, c.keep).fit(c.height), c.room);
    }
}

// The row of `rows` that holds `text`, or the number of rows.
std::size_t row_with(const std::vector<std::string>& rows, std::string_view text) {
    std::size_t y = 0;
    while (y < rows.size() && rows[y].find(text) == std::string::npos) ++y;
    return y;
}

// The changed-on-disk question stands aside over a picker or prompt the user types into, and a prompt the
// program opened stands aside over the editor or the search line: each is laid out clear of the line being
// typed, which keeps the cursor, and only what stands aside says so. Turned to, the question takes the keys,
// and nothing beneath shows a cursor.
TEST(Frame, WhatStandsAsideLeavesTheLineBeingTypedInSight) {
    const std::string aside = "Keys go on into your text";
    struct Case {
        const char* name;
        v::Overlay overlay;
        bool unasked;
        bool held;
        bool aside;
        const char* typed;       // the line being typed, as drawn
        const char* says_aside;  // the box that says it stands aside, none when nothing does
        bool cursor;             // the terminal's cursor is on the typed line
    };
    const v::PickerShown switcher{
        v::PKind::QuickSwitch, {"Meet", 4}, 0, {{"Meeting", ""}, {"Meetup", ""}}, {}, {}};
    const v::PromptShown rename{"Rename file", "Enter renames the file.", {"Meet", 4}, std::nullopt, false};
    const v::PromptShown sign_in{"Sign in", "Your user name on the server.", {"", 0}, std::nullopt, false};
    const Case cases[] = {
        {"the quick switcher", switcher, false, true, true, "› Meet", "File changed on disk", true},
        {"a prompt the user opened", rename, false, true, true, "› Meet", "File changed on disk", true},
        {"a prompt the program opened, over the editor", sign_in, true, false, true, "the line typed",
         "Sign in", false},
        {"the question turned to", switcher, false, true, false, "› Meet", nullptr, false},
        {"a prompt the program opened, over the search line", sign_in, true, false, true, "/ Meeting notes",
         "Sign in", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m = small_vault();
        m.overlay = c.overlay;
        m.overlay_unasked = c.unasked;
        if (c.held) m.changed_on_disk = "Projects/Work/Plan.md";
        m.aside = c.aside;
        const bool searching = std::string_view(c.typed).starts_with("/");
        if (searching) {
            m.focus = v::Focus::Left;
            m.left_view = v::LeftView::Search;
            m.search = {"Meeting notes", 13};
            m.search_typing = true;
        }
        // The editor's cursor row, in the upper part of the screen, where the boxes go by themselves.
        Painters painters;
        painters.main = [&](Frame& f, Rect r) {
            const auto y = static_cast<std::uint16_t>(r.y + 2);
            f.buf.put(r.x, y, "the line typed", {}, r.width);
            if (!m.boxed() && !searching) f.typing = Typing::line(y);
        };
        Buffer buf(Rect{0, 0, 80, 24});
        Frame frame{buf, buf.area(), std::nullopt};
        draw(frame, m, painters);
        const std::vector<std::string> rows = buf.rows();
        const std::size_t typed = row_with(rows, c.typed);
        ASSERT_LT(typed, rows.size()) << ::testing::PrintToString(rows);
        EXPECT_EQ(frame.cursor.has_value(), c.cursor);
        if (frame.cursor) {
            EXPECT_EQ(frame.cursor->y, typed);
        }
        const std::size_t says = row_with(rows, aside);
        if (c.says_aside == nullptr) {
            EXPECT_EQ(says, rows.size()) << ::testing::PrintToString(rows);
            continue;
        }
        // The words are in the box of the one that stands aside: below its title, and no other title
        // between them.
        const std::size_t title = row_with(rows, c.says_aside);
        ASSERT_LT(says, rows.size()) << ::testing::PrintToString(rows);
        EXPECT_LE(title, says) << ::testing::PrintToString(rows);
        EXPECT_NE(typed, says);
    }
}

}  // namespace frame_test
