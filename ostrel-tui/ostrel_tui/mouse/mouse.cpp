/*
 * Finds the pane under the pointer from the App's current layout and hands the event to that
 * pane's helper. A click moves the focus, stores the entry it hit as the pane's selection and then
 * sends the list's own handler an Open action. That action carries no position, so the selection
 * must be stored first. The wheel mostly repeats an Up or Down action through the same handlers,
 * with the focus set for the call and put back afterwards; the file tree, the editor and an open
 * recovery view scroll in ways of their own.
 */
#include "ostrel_tui/mouse/mouse.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/app/seen.hpp"
#include "ostrel_tui/draw/layout.hpp"
#include "ostrel_tui/draw/side_list.hpp"
#include "ostrel_tui/draw/tabs.hpp"
#include "ostrel_tui/frame/model_of.hpp"
#include "ostrel_tui/git/history.hpp"
#include "ostrel_tui/git/panel.hpp"
#include "ostrel_tui/mouse/history_hit.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/reading/main_act.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "ostrel_tui/right/acts.hpp"
#include "ostrel_tui/right/rows.hpp"
#include "ostrel_tui/side/marks.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/tree.hpp"
#include "tevrol/actions/payloads.hpp"

namespace ostrel_tui::mouse {

namespace {

using pick::Act;
using termkit::Position;
using termkit::Rect;
using A = Act::Kind;
using ostrel_core::command::Command;
using ostrel_core::workspace::Tab;

// Holds each number at 65535, the largest 16-bit value, where a plain narrowing would wrap 65536
// to 0. Callers add their margins in 32 bits, so a sum cannot wrap before it gets here.
Rect rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    auto c = [](std::uint32_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 65535)); };
    return Rect{c(x), c(y), c(w), c(h)};
}

// Subtraction that stops at zero, so a pane smaller than its margins gives an empty area and not a
// huge one.
std::uint32_t less(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : 0;
}

void click_left(app::App& app, Rect pane, Position at) {
    app.focus = app::Focus::Left;
    // The list leaves out the pane's first column, its views line and its last two columns.
    const Rect list = rect(pane.x + 1u, pane.y + 1u, less(pane.width, 3), less(pane.height, 1));
    // The focus has already moved, so a press on the pane's edge or its views line focuses the
    // pane but opens nothing.
    if (!list.contains(at)) return;
    const std::uint16_t offset = at.y - list.y;
    switch (app.left_view) {
        case app::LeftView::Files: {
            // Asks for a single row, at the scroll position plus the clicked line: with tree_top
            // 40 and offset 3 that is row 43. Below the last row the answer is empty and the old
            // selection stays. The selection is kept as a path, not as a row number.
            const std::vector<side::Row> rows = side::TreeShape(app).rows(app.tree_top + offset, 1);
            if (rows.empty()) return;
            app.tree_sel = rows.front().path;
            side::tree_act(app, Act(A::Open));
            return;
        }
        case app::LeftView::Bookmarks: {
            const views::Model model = frame::model_of(app);
            if (const auto pick = draw::side_pick(model.mark_rows, list, app.mark_sel, at.y)) {
                app.mark_sel = *pick;
                side::marks_act(app, Act(A::Open));
            }
            return;
        }
        case app::LeftView::Search: {
            // The first line of the list is the search line: a press there starts typing and picks
            // no result.
            if (offset == 0) {
                app.left_shown = true;
                app.searching = true;
                app.search.fresh = false;
                return;
            }
            const views::Model model = frame::model_of(app);
            // The results begin below the search line, so their area is moved down and shortened
            // by one row before at.y is looked up in it.
            const Rect results = rect(list.x, list.y + 1u, list.width, less(list.height, 1));
            const std::size_t sel = draw::clamp_selected(model.search_rows, app.search_sel);
            if (const auto pick = draw::side_pick(model.search_rows, results, sel, at.y)) {
                app.search_sel = *pick;
                app.searching = false;
                side::search_act(app, Act(A::Open));
            }
            return;
        }
    }
}

// The entry of the git view shown on screen line `line` of its area: a History entry, or a changed file
// of the Git view (its group headings and head lines pick none).
std::optional<std::size_t> git_pick_at(const app::App& app, Rect area, std::size_t line) {
    if (app.right_view == app::RightView::History) {
        const git::History h = app::git_history(app, area.width);
        // The header count is taken from lines built for this width, so the area passed in must be
        // the one the history is drawn in.
        const HistoryShape shape{h.lines.size(), h.uncommitted(), h.commits.size(), h.more};
        return history_pick(shape, app.right_sel, area.height, line);
    }
    const ostrel_core::git::Changes* changes = app.core.git_changes();
    if (changes == nullptr || changes->entries.empty()) return std::nullopt;
    const git::GitLines lines = app::git_lines(app, app.right_sel, area.width, area.height);
    const std::size_t r = lines.first + line;
    if (r < lines.lines.size()) return std::nullopt;
    const std::vector<git::ChangeRow> list = git::change_rows(*changes);
    const std::size_t at = r - lines.lines.size();
    if (at >= list.size() || list[at].file == nullptr) return std::nullopt;
    // The selection counts files only, so the headings above the row are left out. For the rows
    // heading, file, file, heading, file, a press on the last one has at = 4 but gives 2.
    const auto files = std::count_if(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at),
                                     [](const git::ChangeRow& row) { return row.file != nullptr; });
    return static_cast<std::size_t>(files);
}

void click_right(app::App& app, Rect pane, Position at) {
    app.focus = app::Focus::Right;
    // Leaves out two columns on the left, one on the right and the top line. The left pane's
    // margins differ, so the two areas cannot share one calculation.
    const Rect content = rect(pane.x + 2u, pane.y + 1u, less(pane.width, 3), less(pane.height, 1));
    if (!content.contains(at)) return;
    if (app.right_view == app::RightView::Git || app.right_view == app::RightView::History) {
        if (const auto pick = git_pick_at(app, content, at.y - content.y)) {
            app.right_sel = *pick;
            right::right_act(app, Act(A::Open));
        }
        return;
    }
    const right::Rows rows = right::rows(app);
    const std::size_t sel = draw::clamp_selected(rows.rows, app.right_sel);
    if (const auto pick = draw::side_pick(rows.rows, content, sel, at.y)) {
        app.right_sel = *pick;
        right::right_act(app, Act(A::Open));
    }
}

// Runs `step` with the focus (and the search line's typing) set as a list's handler expects, then puts
// them back: the wheel never moves the focus.
template <class Step>
void as_focused(app::App& app, app::Focus focus, Step step) {
    const app::Focus was = app.focus;
    const bool searching = app.searching;
    app.focus = focus;
    app.searching = false;
    for (std::size_t i = 0; i < wheel_rows; ++i) step();
    // Both values return to what they were before the first step, whatever the steps themselves
    // did to them.
    app.focus = was;
    app.searching = searching;
}

void wheel_left(app::App& app, Rect pane, const Act& act, bool down) {
    switch (app.left_view) {
        case app::LeftView::Files: {
            // The tree scrolls its view and leaves tree_sel alone, so the selected row can move
            // out of sight. The last top is the one that fills the pane: with 50 rows and a pane
            // 21 high, 20 rows show and tree_top stops at 30.
            const std::size_t n = side::TreeShape(app).size();
            const std::size_t shown = less(pane.height, 1);
            if (down) {
                app.tree_top = std::min(app.tree_top + wheel_rows, n > shown ? n - shown : 0);
            } else {
                app.tree_top = app.tree_top > wheel_rows ? app.tree_top - wheel_rows : 0;
            }
            return;
        }
        case app::LeftView::Search:
            as_focused(app, app::Focus::Left, [&] { side::search_act(app, act); });
            return;
        case app::LeftView::Bookmarks:
            as_focused(app, app::Focus::Left, [&] { side::marks_act(app, act); });
            return;
    }
}

void wheel_main(app::App& app, const Act& act, bool down) {
    // Recovery comes before the tabs, so while it is open the wheel does not reach the note behind
    // it. It gets one page action per wheel step, not three row moves.
    if (app.recovery) {
        recovery::recovery_act(app, Act(down ? A::PageDown : A::PageUp));
        return;
    }
    const auto& ws = app.core.workspace;
    // Also covers an empty tab list, where no index is valid.
    if (ws.current >= ws.tabs.size()) return;
    const ostrel_core::workspace::TabS& cur = ws.tabs[ws.current];
    if (editor::Ed* ed = app::editor(app)) {
        // The cursor moves by screen rows (as gj and gk with a count): the view follows it, and nothing is
        // recorded for undo.
        using tevrol::actions::vim::motion::MotionKey;
        tevrol::actions::vim::motion::Move move{
            wheel_rows,
            tevrol::actions::vim::motion::Motion::keyed(down ? MotionKey::ScreenDown : MotionKey::ScreenUp)};
        move.execute(*ed->state.borrow_mut());
        return;
    }
    if (cur.tab.kind == Tab::Base) {
        for (std::size_t i = 0; i < wheel_rows; ++i) app::base_act(app, act);
        return;
    }
    const app::Focus was = app.focus;
    // Unlike as_focused, this sets the focus alone and leaves app.searching as it is while
    // main_act runs.
    app.focus = app::Focus::Main;
    for (std::size_t i = 0; i < wheel_rows; ++i) reading::main_act(app, act);
    app.focus = was;
}

}  // namespace

void click(app::App& app, std::uint16_t column, std::uint16_t row) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes) return;
    const Position at{column, row};
    // A press on the tab line ends here even when it hits no tab, so it does not fall through to a
    // pane.
    if (panes->tabs.contains(at)) {
        if (const auto tab = draw::tab_at(frame::model_of(app), panes->tabs, column)) {
            app::run_command(app, Command{Command::GoTab{*tab}});
            app.focus_kept = true;
        }
        return;
    }
    if (panes->left && panes->left->contains(at)) {
        click_left(app, *panes->left, at);
    } else if (panes->right && panes->right->contains(at)) {
        click_right(app, *panes->right, at);
    } else if (panes->main.contains(at)) {
        // A press in the main pane only takes the focus; the position inside it is not used.
        app.focus = app::Focus::Main;
    }
}

void wheel(app::App& app, std::uint16_t column, std::uint16_t row, bool down) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes) return;
    const Position at{column, row};
    const Act act(down ? A::Down : A::Up);
    if (panes->left && panes->left->contains(at)) {
        wheel_left(app, *panes->left, act, down);
    } else if (panes->right && panes->right->contains(at)) {
        // The right pane has no scroll position of its own here: the wheel moves its selection.
        as_focused(app, app::Focus::Right, [&] { right::right_act(app, act); });
    } else if (panes->main.contains(at)) {
        wheel_main(app, act, down);
    }
}

}  // namespace ostrel_tui::mouse
