/*
 * Checks that side panes copied from an earlier frame look the same as panes drawn anew. A model
 * is drawn through a helper with a Kept store and again without one, and the two buffers are
 * compared cell by cell. One Kept has to live across the frames of a test, as it carries the panes
 * from frame to frame and counts the copied and the drawn ones. Panes that place the cursor or are
 * filled by a painter are the exception: they have to be drawn anew on each frame.
 */
#include "ostrel_tui/draw/kept.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/screen.hpp"

namespace kept_test {

using namespace ostrel_tui::draw;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Rect;

// A vault with both side panes shown: the tree with a note open, backlinks on the right.
v::Model both_panes() {
    // The tests change these rows by index: tree[0] is the open folder, tree[1] its only file,
    // tree[2] the selected file, and right_rows[2] the line under "Alpha". New rows belong at the
    // end, or those indexes point elsewhere. The open note and the tree's selection differ, so
    // that each can move by itself.
    v::Model m;
    m.vault_open = true;
    m.vault_name = "notes";
    m.right_shown = true;
    m.tabs = {{v::TabKind::Note, "Work/Plan.md", std::nullopt, "Plan", 1}};
    m.current = 0;
    m.history_len = 1;
    m.tree = {
        {"Work", "Work", "", 0, v::TreeKind::OpenFolder},
        {"Work/Plan.md", "Plan", "", 1, v::TreeKind::File},
        {"Readme.md", "Readme", "", 0, v::TreeKind::File},
    };
    m.tree_selected = "Readme.md";
    m.right_rows = {
        {"Linked mentions  1", "", false, 5}, {"Alpha", "", true, 7}, {"  See [[Plan]]", "", false, 9}};
    // Filled although the left pane shows the tree, so that a case can switch left_view alone and
    // still find "Plan" or "Results  1" on the screen.
    m.mark_rows = {{"Plan", "Work", true, 7}};
    m.search_rows = {{"Results  1", "", false, 5}, {"Plan", "Work", true, 7}};
    return m;
}

// Owns the buffer, which therefore outlives the Frame that drew into it. The cursor is empty when
// no pane placed one.
struct Shown {
    Buffer buf;
    std::optional<termkit::Position> cursor;
};

// A null kept turns copying off and gives the frame the others are measured against. The buffer is
// new on each call, so a pane that was neither drawn nor copied would show up as blank cells.
Shown shown(const v::Model& m, Rect screen, Kept* kept) {
    Shown s{Buffer(screen), std::nullopt};
    Frame frame{s.buf, screen, std::nullopt, kept != nullptr, kept};
    draw(frame, m);
    s.cursor = frame.cursor;
    return s;
}

// Each change to what a side pane shows shows in the next frame drawn with the kept panes, cell for cell
// as a frame drawn afresh; and a frame that changes nothing beside copies both panes.
TEST(Kept, EveryChangeToWhatAPaneShowsIsDrawn) {
    // The change runs between two frames that share one Kept, and may alter the model or the
    // screen. Comparing with a fresh frame would also pass if neither frame showed the change, so
    // shows can name a text that must be there; an empty string skips that check.
    struct Case {
        const char* name;
        std::function<void(v::Model&, Rect&)> change;
        const char* shows;  // a text the changed frame shows, or empty
    };
    const Case cases[] = {
        {"a file added to the tree",
         [](v::Model& m, Rect&) {
             m.tree.push_back({"Zeta.md", "Zeta", "", 0, v::TreeKind::File});
         },
         "Zeta"},
        {"a file renamed", [](v::Model& m, Rect&) { m.tree[2].name = "Readme two"; }, "Readme two"},
        {"a folder closed",
         [](v::Model& m, Rect&) {
             // The model lists the rows to draw, so closing the folder means changing its kind and
             // also removing the row of the file inside it.
             m.tree[0].kind = v::TreeKind::ClosedFolder;
             m.tree.erase(m.tree.begin() + 1);
         },
         "▸ Work"},
        {"the tree's selection moved", [](v::Model& m, Rect&) { m.tree_selected = "Work/Plan.md"; }, ""},
        {"the tree scrolled", [](v::Model& m, Rect&) { m.tree_scroll = 1; }, ""},
        {"another file shown", [](v::Model& m, Rect&) { m.tabs[0].path = "Readme.md"; }, ""},
        {"a file changed in git",
         [](v::Model& m, Rect&) {
             m.git_changes = v::Changes{{{"Readme.md", 1}}};
         },
         ""},
        {"colours off", [](v::Model& m, Rect&) { m.colours = false; }, ""},
        {"the focus on the left", [](v::Model& m, Rect&) { m.focus = v::Focus::Left; }, ""},
        {"the focus on the right", [](v::Model& m, Rect&) { m.focus = v::Focus::Right; }, ""},
        {"an overlay opened", [](v::Model& m, Rect&) { m.overlay = v::KeyHelp{}; }, ""},
        {"the bookmarks shown", [](v::Model& m, Rect&) { m.left_view = v::LeftView::Bookmarks; }, "Plan"},
        {"the search shown", [](v::Model& m, Rect&) { m.left_view = v::LeftView::Search; }, "Results  1"},
        {"no vault", [](v::Model& m, Rect&) { m.vault_open = false; }, "No vault is open."},
        {"a backlink added",
         [](v::Model& m, Rect&) {
             m.right_rows.push_back({"Gamma", "", true, 7});
         },
         "Gamma"},
        {"a backlink's line changed", [](v::Model& m, Rect&) { m.right_rows[2].text = "  Now [[Plan]]"; },
         "Now [[Plan]]"},
        {"the right selection moved", [](v::Model& m, Rect&) { m.right_selected = 1; }, ""},
        {"the outline shown",
         [](v::Model& m, Rect&) {
             m.right_view = v::RightView::Outline;
             m.right_rows = {{"Heading", "", true, 9}};
         },
         "Heading"},
        {"the screen wider", [](v::Model&, Rect& r) { r.width = 110; }, ""},
        {"the screen lower", [](v::Model&, Rect& r) { r.height = 12; }, ""},
        {"nothing beside the panes",
         [](v::Model& m, Rect&) {
             m.msg = v::Msg{"Saved", false};
         },
         "Saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m = both_panes();
        // 100 columns are the least at which both side panes fit. With one pane fewer, the count
        // of two copies below would not be reached.
        Rect screen{0, 0, 100, 14};
        Kept kept;
        const Shown before = shown(m, screen, &kept);
        // The first frame finds Kept empty and fills it; it must already equal a frame drawn
        // without one.
        EXPECT_EQ(before.buf.cells(), shown(m, screen, nullptr).buf.cells());
        const std::size_t drawn = kept.drawn;
        c.change(m, screen);
        const Shown after = shown(m, screen, &kept);
        const Shown fresh = shown(m, screen, nullptr);
        EXPECT_EQ(after.buf.cells(), fresh.buf.cells());
        EXPECT_EQ(after.buf.rows(), fresh.buf.rows());
        EXPECT_TRUE(after.buf.check_invariant());
        if (*c.shows != '\0') {
            std::string text;
            for (const std::string& row : after.buf.rows()) text += row + "\n";
            EXPECT_NE(text.find(c.shows), std::string::npos) << text;
        }
        // Unchanged, the next frame copies both panes and draws the same screen.
        const std::size_t copied = kept.copied;
        EXPECT_EQ(shown(m, screen, &kept).buf.cells(), fresh.buf.cells());
        // Exactly two, one for each side pane: a smaller step would mean that a pane was drawn
        // again although nothing in it changed. The fresh frame in between is drawn without kept
        // and leaves the count alone.
        EXPECT_EQ(kept.copied, copied + 2);
        EXPECT_GE(kept.drawn, drawn);
    }
}

// A language switch redraws the panes' own words.
TEST(Kept, ALanguageSwitchIsDrawn) {
    // The language is not part of the model, so both kept frames get equal models and screens. If
    // the panes were told apart by those alone, the old words would be copied.
    const v::Model m = both_panes();
    const Rect screen{0, 0, 100, 14};
    Kept kept;
    shown(m, screen, &kept);
    // Created after the first frame, so that Kept already holds panes with the earlier words.
    ostrel_tui::testing::German german;
    EXPECT_EQ(shown(m, screen, &kept).buf.cells(), shown(m, screen, nullptr).buf.cells());
}

// The search line being typed places the cursor: that pane is drawn every time, the cursor always placed;
// the git views are painted by the shell and never copied.
TEST(Kept, PanesThatPlaceTheCursorOrArePaintedAreDrawnEachTime) {
    v::Model m = both_panes();
    m.left_view = v::LeftView::Search;
    m.focus = v::Focus::Left;
    m.search_typing = true;
    m.search = v::FieldView{"pla", 3, false};
    const Rect screen{0, 0, 100, 14};
    Kept kept;
    const Shown first = shown(m, screen, &kept);
    // Needed before the comparison below, which two empty cursors would pass as well.
    ASSERT_TRUE(first.cursor);
    const Shown second = shown(m, screen, &kept);
    EXPECT_EQ(second.cursor, first.cursor);
    EXPECT_EQ(second.buf.cells(), first.buf.cells());

    m = both_panes();
    m.right_view = v::RightView::Git;
    int painted = 0;
    Painters painters;
    // Writes a running number into the pane: a copied pane would still read "git 1" in the second
    // frame, where the loop looks for "git 2".
    painters.git = [&](Frame& f, Rect area, bool) {
        ++painted;
        f.buf.put(area.x, area.y, "git " + std::to_string(painted), {});
    };
    for (int i = 1; i <= 2; ++i) {
        // The frame is put together by hand because the helper above takes no painters.
        Buffer buf(screen);
        Frame frame{buf, screen, std::nullopt, true, &kept};
        draw(frame, m, painters);
        std::string text;
        for (const std::string& row : buf.rows()) text += row;
        EXPECT_NE(text.find("git " + std::to_string(i)), std::string::npos);
    }
}

}  // namespace kept_test
