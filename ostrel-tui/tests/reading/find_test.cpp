/*
 * Tests the find line of the reading view and the store that keeps the hits of a page and query.
 * The tests with an App build a Shown, whose page maker gives every tab one page of known rows, so
 * that the expected tops and hit indices can be worked out by hand. They open the find line, set
 * the top row or the current hit directly, act, and read both back. The Found tests need no App:
 * they hold the store's answers against a plain Page::find on the same page.
 */
#include "ostrel_tui/reading/find.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/read/wrap.hpp"
#include "support/app_setup.hpp"

namespace find_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::keys::Act;
using ostrel_tui::testing::AppSetup;
namespace app = ostrel_tui::app;
namespace reading = ostrel_tui::reading;
namespace read = ostrel_tui::read;
using A = Act::Kind;

// A width shorter than the text breaks it over several rows: "alpha beta gamma" at 6 gives three.
// The default of 70 keeps a short text on one row, which page_of counts on.
void add_paragraph(read::Page& page, std::string_view text, std::size_t width = 70) {
    const std::vector<read::Piece> pieces = {read::piece(text, {})};
    page.add(read::wrap(pieces, width, {}, {}));
}

// A page of `rows` one-row paragraphs "row N", with the word "hit" on the rows listed.
std::shared_ptr<const read::Page> page_of(std::size_t rows, const std::vector<std::size_t>& hit_rows = {}) {
    auto page = std::make_shared<read::Page>();
    for (std::size_t r = 0; r < rows; ++r) {
        // With one row for each paragraph, r is also the page row. For {3, 30} the query "hit" has
        // hit 0 on row 3 and hit 1 on row 30.
        const bool hit = std::ranges::find(hit_rows, r) != hit_rows.end();
        add_paragraph(*page, "row " + std::to_string(r) + (hit ? " hit" : ""));
    }
    return page;
}

// An App at 80 x 24 (21 page rows, 20 with the find line) on a vault of a.md, b.md and c.txt, with a.md
// shown for reading; every page is the one given.
struct Shown {
    AppSetup s;
    std::shared_ptr<const read::Page> page;
    std::size_t a_tab = 0;
    explicit Shown(std::shared_ptr<const read::Page> p) : page(std::move(p)) {
        s.start({"a.md", "b.md", "c.txt"});
        s.open("a.md");
        a_tab = app().core.workspace.current;
        // The lambda holds `this`, so a Shown must stay where it was built: after a copy or a move
        // the page maker would still point at the old object. The tab and the width asked for are
        // ignored.
        app().page_maker = [this](App&, const ostrel_core::workspace::Tab&, std::size_t) { return page; };
    }
    App& app() { return s.app(); }
    std::size_t top() { return app::view(app()).top; }
    void at(std::size_t top) { app::view_mut(app()).top = top; }
    // Opens the find line and types the query into it.
    void find(std::string_view query) {
        reading::open_find(app());
        app().find->field.insert(query);
        // Text in the field does not choose a hit by itself; this call does, from the top row of
        // that moment. A test that needs another top first takes these steps itself, with at()
        // before the typing.
        reading::find_typed(app());
    }
    void back_to_a() { app().core.workspace.current = a_tab; }
};

// The find line counts only while the note it was opened on is the current tab and shown for
// reading. Elsewhere app().find stays set, but find_of gives null, the key context is another one,
// find_hits is an empty list and the page has its 21st row back.
TEST(Find, BelongsToTheNoteItWasOpenedOnWhileThatNoteIsRead) {
    struct Case {
        std::string name;
        std::function<void(Shown&)> then;
        bool belongs;
        std::optional<std::size_t> page_height;  // none where the editor shows
    };
    const Case cases[] = {
        {"the note it was opened on", [](Shown&) {}, true, 20},
        {"another note's tab", [](Shown& v) { v.s.open("b.md"); }, false, 21},
        {"the same note's editor", [](Shown& v) { app::enter_editor(v.app(), false); }, false, std::nullopt},
        {"back from the editor",
         [](Shown& v) {
             app::enter_editor(v.app(), false);
             app::leave_editor(v.app());
         },
         true, 20},
        {"back from another tab",
         [](Shown& v) {
             v.s.open("b.md");
             v.back_to_a();
         },
         true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(60, {3, 30}));
        v.find("hit");
        // find() left this at 0, as row 3 holds the first hit from top 0. A 1 afterwards shows
        // that the state was kept and not worked out afresh.
        v.app().find->current = 1;
        c.then(v);
        ASSERT_TRUE(v.app().find);  // hidden, never dropped
        EXPECT_EQ(app::find_of(v.app()) != nullptr, c.belongs);
        EXPECT_EQ(ostrel_tui::input::ctx(v.app()).kind == ostrel_tui::keys::Ctx::Kind::Find, c.belongs);
        EXPECT_EQ(reading::find_hits(v.app())->size(), c.belongs ? 2u : 0u);
        if (c.page_height) {
            EXPECT_EQ(app::visible_rows(v.app()), *c.page_height);
        }
        if (c.belongs) {
            EXPECT_EQ(app::find_of(v.app())->field.text, "hit");
            EXPECT_EQ(app::find_of(v.app())->current, 1u);
        }
    }
}

// The fresh flag makes the first character typed replace the whole query: "hit" reopened and then
// "x" gives "x", not "hitx". An empty query has nothing to type over and is not fresh. On another
// file the field starts empty and the find line takes that file's path.
TEST(Find, ReopeningOnTheSameNoteKeepsTheQueryReadyToBeTypedOver) {
    struct Case {
        std::string name;
        std::string query;
        std::optional<std::string> reopen_on;  // a tab opened before the find line is opened again
        std::string want_text;
        bool want_fresh;
        std::string want_after_x;  // the query after typing "x"
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"the same note", "hit", std::nullopt, "hit", true, "x", std::nullopt},
        {"the same note, empty query", "", std::nullopt, "", false, "x", std::nullopt},
        {"another note starts empty", "hit", "b.md", "", false, "x", std::nullopt},
        {"a text file starts empty", "hit", "c.txt", "", false, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(10, {3}));
        v.find(c.query);
        v.app().find->current = 5;
        v.app().focus = ostrel_tui::views::Focus::Left;
        if (c.reopen_on) v.s.open(*c.reopen_on);
        reading::open_find(v.app());
        ASSERT_TRUE(v.app().find);
        const ostrel_tui::views::Find& f = *v.app().find;
        EXPECT_EQ(f.field.text, c.want_text);
        EXPECT_EQ(f.field.cursor, f.field.chars());
        EXPECT_EQ(f.field.fresh, c.want_fresh);
        if (c.message) {
            ASSERT_TRUE(v.app().msg);
            EXPECT_EQ(v.app().msg->text, *c.message);
            EXPECT_EQ(f.path, Path("a.md"));
            continue;
        }
        EXPECT_EQ(f.path, Path(c.reopen_on.value_or("a.md")));
        EXPECT_EQ(f.current, 0u);
        EXPECT_EQ(v.app().focus, ostrel_tui::views::Focus::Main);
        ostrel_tui::input::on_key(
            v.app(), termkit::KeyEvent{termkit::KeyCode::Char, U'x', 0, {}, termkit::KeyKind::Press});
        EXPECT_EQ(v.app().find->field.text, c.want_after_x);
    }
}

// "Search current file" taken while the note's editor is shown (in any mode) starts the editor's own
// search on the screen: what is typed next is the query, never vim keys, and no hidden find line is left
// to take a key after the editor is left.
TEST(Find, FromTheEditorTheEditorsOwnSearchStarts) {
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert mode" : "normal mode");
        AppSetup s;
        s.start({"a.md"});
        s.write("a.md", "---\ntags: x\n---\n# A task\n");
        App& a = s.app();
        a.take_in(a.core.rescan(a.docs));
        s.open("a.md");
        app::enter_editor(a, insert);
        ASSERT_NE(app::editor(a), nullptr);
        reading::open_find(a);
        EXPECT_FALSE(a.find);
        ASSERT_NE(app::editor(a), nullptr);
        EXPECT_EQ(app::editor(a)->state.borrow()->mode, tevrol::state::EditorMode::Search);
        // As vim commands these letters would edit the note, since "ta" is a motion and "s"
        // replaces the character under the cursor; in insert mode they would be typed into it. The
        // unchanged text below rules out both.
        for (const char32_t c : std::u32string(U"task")) {
            ostrel_tui::input::on_key(
                a, termkit::KeyEvent{termkit::KeyCode::Char, c, 0, {}, termkit::KeyKind::Press});
        }
        EXPECT_EQ(a.core.vault.note(Path("a.md"))->text(), "---\ntags: x\n---\n# A task\n");
        app::leave_editor(a);
        EXPECT_EQ(app::find_of(a), nullptr);
    }
}

// A line break inside the paste becomes a space and the one at the end is dropped. Pasting also
// picks the current hit as typing does: from top 10 the hit on row 3 is above, so the one on row
// 30 is taken.
TEST(Find, APasteGoesIntoTheQueryAsOneLine) {
    Shown v(page_of(40, {3, 30}));
    v.find("");
    v.at(10);
    ostrel_tui::input::on_paste(v.app(), "h\nit\n");
    EXPECT_EQ(v.app().find->field.text, "h it");
    v.app().find->field = ostrel_tui::pick::Field("");
    ostrel_tui::input::on_paste(v.app(), "hit");
    EXPECT_EQ(v.app().find->current, 1u);  // the first hit at or below the top
}

// A third of 20 rows is 6, so a hit on row r that is off screen puts the top at r - 6, kept
// between 0 and 80. From top 60 the next hit is on row 90, and 84 is capped at 80. From top 50
// with hits on 5 and 10 none is left below, so the first is taken and 5 - 6 stops at 0.
TEST(FindTyped, TheCurrentHitIsTheFirstAtOrBelowTheTopAndShows) {
    struct Case {
        std::string name;
        std::vector<std::size_t> hits;
        std::size_t top;
        std::size_t want_current;
        std::size_t want_top;
    };
    // 100 rows, 20 shown below the find line; at most top 80.
    const Case cases[] = {
        {"a hit on screen", {5, 50, 90}, 0, 0, 0},
        {"the first at or below the top", {5, 50, 90}, 40, 1, 40},
        {"a hit on the top row", {5, 50, 90}, 50, 1, 50},
        {"below the screen: scrolled with a third of the page above", {5, 50, 90}, 60, 2, 80},
        {"the top below every hit: the first hit, scrolled back up", {5, 10}, 50, 0, 0},
        {"no hits: no scrolling", {}, 30, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(100, c.hits));
        reading::open_find(v.app());
        v.at(c.top);
        v.app().find->field.insert("hit");
        reading::find_typed(v.app());
        EXPECT_EQ(v.app().find->current, c.want_current);
        EXPECT_EQ(v.top(), c.want_top);
    }
}

TEST(FindTyped, AMatchAcrossASoftWrapIsOneHitAndBothRowsShow) {
    auto page = std::make_shared<read::Page>(*page_of(40));
    add_paragraph(*page, "alpha beta gamma", 6);  // rows 40 "alpha", 41 "beta", 42 "gamma"
    for (std::size_t r = 0; r < 40; ++r) add_paragraph(*page, "more");
    Shown v(page);
    reading::open_find(v.app());
    v.at(21);  // rows 21 to 40 shown: only the first half of the match
    v.app().find->field.insert("ALPHA be");
    reading::find_typed(v.app());
    const auto hits = reading::find_hits(v.app());
    ASSERT_EQ(hits->size(), 1u);
    // One hit carries a stretch for each row it touches: all of "alpha" on row 40 and the "be" of
    // "beta" on row 41.
    EXPECT_EQ((*hits)[0].stretches, (std::vector<read::Spot>{{40, 0, 5}, {41, 0, 2}}));
    EXPECT_LE(v.top(), 40u);
    EXPECT_GE(v.top() + app::visible_rows(v.app()), 42u);
}

// Next from hit 0 goes to row 50, which is off screen, so the top becomes 50 - 6 = 44. Previous
// from hit 0 wraps to row 90, and 84 is capped at 80. An index of 9 among three hits is taken as
// the last before the step, so next wraps to 0. Page down moves 19 of the 20 rows and leaves the
// current hit alone.
TEST(FindAct, MovesRoundTheHitsAndShowsTheCurrentOne) {
    struct Case {
        std::string name;
        std::vector<std::size_t> hits;
        std::size_t current;
        A act;
        std::size_t want_current;
        std::size_t want_top;
    };
    const Case cases[] = {
        {"next", {5, 50, 90}, 0, A::FindNext, 1, 44},
        {"next of the last is the first", {5, 50, 90}, 2, A::FindNext, 0, 0},
        {"previous of the first is the last", {5, 50, 90}, 0, A::FindPrev, 2, 80},
        {"a current hit past the end counts as the last", {5, 50, 90}, 9, A::FindNext, 0, 0},
        {"no hits: nothing", {}, 4, A::FindNext, 4, 0},
        {"page down scrolls the page", {5}, 0, A::PageDown, 0, 19},
        {"other actions are ignored", {5, 50}, 0, A::Down, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(100, c.hits));
        v.find("hit");
        v.app().find->current = c.current;
        reading::find_act(v.app(), Act(c.act));
        EXPECT_EQ(v.app().find->current, c.want_current);
        EXPECT_EQ(v.top(), c.want_top);
    }
    Shown v(page_of(10, {1}));
    v.find("hit");
    reading::find_act(v.app(), Act(A::Close));
    EXPECT_FALSE(v.app().find);
    EXPECT_EQ(app::visible_rows(v.app()), 21u);
}

// At top 0 rows 0 to 19 show, so row 19 needs no scrolling and row 20 does: 20 - 6 = 14. For a
// range the first row is the one placed: 39 to 40 gives 33. 98 - 6 = 92 is capped at 100 - 20 =
// 80. The 51 rows from 10 to 60 cannot fit, so the rows above are given up.
TEST(ShowRows, ScrollsAsLittleAsNeededKeepingAThirdOfThePageAbove) {
    struct Case {
        std::string name;
        std::size_t rows, first, last, top, want;
    };
    // The find line is open: 20 rows shown, 6 of them kept above where the page allows.
    const Case cases[] = {
        {"shown already", 100, 10, 12, 0, 0},
        {"the last row shown", 100, 19, 19, 0, 0},
        {"the row under the find line", 100, 20, 20, 0, 14},
        {"above the top", 100, 30, 30, 50, 24},
        {"two rows", 100, 39, 40, 0, 33},
        {"near the top of the page", 100, 3, 3, 50, 0},
        {"near its end: the last screen", 100, 98, 99, 0, 80},
        {"taller than the page: the first row on top", 100, 10, 60, 0, 10},
        {"a page shorter than its height starts at its top", 12, 2, 2, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(c.rows));
        reading::open_find(v.app());
        v.at(c.top);
        reading::show_rows(v.app(), c.first, c.last);
        EXPECT_EQ(v.top(), c.want);
    }
}

TEST(Found, GivesWhatTheFullFindGivesAndKeepsItPerPageAndQuery) {
    auto page = std::make_shared<read::Page>();
    // Texts side by side whose joined bytes hold matches that no text holds ("xa" + "bx"), capitals in and
    // out of ASCII, and a Kelvin sign that lower-cases to "k".
    for (const char* t : {"ab", "b", "abc", "xAbC abc", "bc", "İi", "c", "xa", "bx", "\u212A and K", "k"})
        add_paragraph(*page, t);
    auto other = std::make_shared<read::Page>(*page);
    add_paragraph(*other, "abc at the end");
    struct Case {
        std::shared_ptr<const read::Page> page;
        std::string query;
    };
    // The order matters, as all steps share one Found. "ab" on `other` follows "a" on `page`, so
    // narrowing the hits kept for `page` would miss the row that only `other` has. "bc" on `page`
    // follows "bc" on `other`, so a store that went by the query alone would give one hit too
    // many.
    const Case steps[] = {{page, "a"},  {page, "ab"}, {page, "abc"}, {page, "ab"},   {page, "b"},
                          {page, "bc"}, {page, "a"},  {other, "ab"}, {other, "bcd"}, {other, "bc"},
                          {page, "bc"}, {page, "i"},  {page, "i̇"},   {page, "k"},    {page, "k a"},
                          {page, ""},   {page, "c"}};
    ostrel_tui::app::Found found;
    for (const Case& c : steps) {
        SCOPED_TRACE(c.query);
        const auto hits = found.on(c.page, c.query);
        ASSERT_NE(hits, nullptr);
        EXPECT_EQ(*hits, c.page->find(c.query));
        EXPECT_EQ(found.on(c.page, c.query), hits);  // kept, not found again
    }
    EXPECT_TRUE(found.on(nullptr, "a")->empty());
}

TEST(Found, GivesTheHitsOfTheRowsAskedForAndCountsThemAll) {
    // Rows 0-9 "row N", a wrapped match "alpha be" on rows 10-11 (rows 10 "alpha", 11 "beta", 12 "gamma"),
    // then rows 13-22 "row N" again.
    auto page = std::make_shared<read::Page>(*page_of(10));
    add_paragraph(*page, "alpha beta gamma", 6);
    for (std::size_t r = 0; r < 10; ++r) add_paragraph(*page, "row " + std::to_string(13 + r));
    const std::shared_ptr<const read::Page> shared = page;
    struct Case {
        std::string query;
        std::size_t first, end;
    };
    const Case cases[] = {
        {"row", 0, 5},        {"row", 8, 14},   {"row", 20, 40}, {"alpha be", 11, 12},
        {"alpha be", 12, 20}, {"ow 1", 0, 23},  {"a", 10, 13},   {"a", 0, 0},
        {"zzz", 0, 23},       {"ROW 2", 0, 23}, {"row", 23, 30}, {"e", 11, 11},
    };
    ostrel_tui::app::Found found;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " " + std::to_string(c.first) + "-" + std::to_string(c.end));
        const std::vector<read::Hit> all = shared->find(c.query);
        // look settles the page and the query. size, hit, first_from and shown take neither and
        // answer for the last look, so it has to come first.
        EXPECT_EQ(found.look(shared, c.query), all.size());
        ASSERT_EQ(found.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(found.hit(i), all[i]);
        // The first hit at or below a row, as the find line's current hit is chosen.
        for (const std::size_t row : {c.first, c.end}) {
            const auto below = std::ranges::find_if(all, [row](const read::Hit& h) { return h.row >= row; });
            // Where no hit is that low, the index equals the number of hits and names none of
            // them: "row" has 20 hits, and from row 23 the answer is 20.
            EXPECT_EQ(found.first_from(row), static_cast<std::size_t>(below - all.begin()));
        }
        // Every hit with a stretch on the rows is among those shown, in place; the marks are the same.
        const auto shown = found.shown(c.first, c.end);
        ASSERT_LE(shown.first + shown.hits.size(), all.size());
        for (std::size_t i = 0; i < shown.hits.size(); ++i) EXPECT_EQ(shown.hits[i], all[shown.first + i]);
        for (std::size_t i = 0; i < all.size(); ++i) {
            // The end row is not included. Any stretch counts, not just the row a hit starts on:
            // "alpha be" starts on row 10 but must be among those shown for rows 11 to 12.
            const bool on_rows = std::ranges::any_of(
                all[i].stretches, [&](const read::Spot& s) { return s.row >= c.first && s.row < c.end; });
            if (on_rows) {
                EXPECT_TRUE(i >= shown.first && i < shown.first + shown.hits.size()) << i;
            }
        }
        for (const std::optional<std::size_t> current :
             {std::optional<std::size_t>(), std::optional<std::size_t>(1)}) {
            // The hits shown are a run out of all hits, so an index into all of them is moved down
            // by shown.first, and a current hit before the run has no index in it. The marks must
            // still equal those made from the full list.
            const std::optional<std::size_t> in_shown =
                current && *current >= shown.first ? std::optional(*current - shown.first) : std::nullopt;
            EXPECT_EQ(read::marks(shown.hits, in_shown, c.first, c.end),
                      read::marks(all, current, c.first, c.end));
        }
    }
    EXPECT_EQ(found.look(nullptr, "row"), 0u);
    EXPECT_EQ(found.look(shared, ""), 0u);
}

}  // namespace find_test
