/*
 * Applies one action to the focused right sidebar: the stored selection is capped, a movement is
 * tried, and what is left either changes the view or takes an entry. The entry is looked up in
 * rows built at that moment, and `take` turns its destination into a command, a page movement or a
 * search. All state lives in the App.
 */
#include "ostrel_tui/right/acts.hpp"

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::right {

namespace {

using A = Act::Kind;
using ostrel_core::command::Command;
// `right_act` casts numbers from 0 up to this bound back to a RightView, so it must equal the
// number of views.
constexpr std::size_t view_count = 6;

std::size_t page_of(const app::App& app) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes || !panes->right) return 10;
    // Never less than 1, so that a page movement still moves: a height of 20 gives 19, a height of
    // 0 or 1 gives 1.
    return std::max<std::size_t>(panes->right->height > 0 ? panes->right->height - 1u : 0u, 1);
}

}  // namespace

void right_act(app::App& app, const Act& act) {
    const std::size_t len = app::right_len(app);
    // The list may be shorter than at the last action. An empty one is handled apart because len -
    // 1 would wrap round.
    app.right_sel = len == 0 ? 0 : std::min(app.right_sel, len - 1);
    if (side::list_move(app.right_sel, len, act, page_of(app))) return;
    switch (act.kind) {
        case A::Left:
        case A::Right: {
            const auto at = static_cast<std::size_t>(app.right_view);
            // Adding view_count before subtracting keeps the unsigned value from wrapping: Left
            // from 0 gives (0 + 6 - 1) % 6 = 5, and Right from 5 gives 6 % 6 = 0.
            const std::size_t next =
                act.kind == A::Right ? (at + 1) % view_count : (at + view_count - 1) % view_count;
            app.right_view = static_cast<app::RightView>(next);
            app.right_sel = 0;
            return;
        }
        case A::Open:
        case A::OpenNewTab: {
            // The sidebar's views follow what the main pane shows: a file opened from it leaves the focus
            // here, where the next entry is taken (a tag still takes it to the search).
            const app::Focus was = app.focus;
            if (app.right_view == app::RightView::Git || app.right_view == app::RightView::History) {
                app::git_pick(app, act.kind == A::OpenNewTab);
            } else if (Rows r = rows(app); app.right_sel < r.gos.size()) {
                take(app, r.gos[app.right_sel], act.kind == A::OpenNewTab);
            }
            if (app.focus == app::Focus::Main) app.focus = was;
            app.focus_kept = true;
            return;
        }
        default:
            return;
    }
}

void take(app::App& app, const Go& go, bool new_tab) {
    if (const auto* open = std::get_if<go::Open>(&go)) {
        app::run_command(app, Command{Command::Open{open->path, new_tab}});
    } else if (const auto* line = std::get_if<go::Line>(&go)) {
        // A heading inside a fold is reached by opening the folds that hide it; the page would otherwise
        // stay on the fold's first line and the choice do nothing.
        const std::optional<ostrel_core::paths::Path> file = app.core.workspace.current_file();
        const ostrel_core::note::Note* note = file ? app.core.vault.note(*file) : nullptr;
        // The end iterator stands for "no note" as well as "no folds", so *file is read only once
        // a note was found.
        if (auto folded = note ? app.folds.find(*file) : app.folds.end(); folded != app.folds.end()) {
            ostrel_core::md::unfold_over(ostrel_core::text::split_lines(note->text()), folded->second,
                                         static_cast<std::size_t>(line->line));
        }
        app::show_page_line(app, line->line);
    } else if (const auto* link = std::get_if<go::Link>(&go)) {
        app::run_command(app, Command{Command::OpenLink{link->text}});
    } else if (const auto* tag = std::get_if<go::Tag>(&go)) {
        app.search = pick::Field(tag->tag);
        app.left_shown = true;
        app.left_view = app::LeftView::Search;
        app.focus = app::Focus::Left;
        // With this off, `search_act` applies the next action to the results instead of the query
        // line.
        app.searching = false;
        app.search_sel = 0;
    }
}

}  // namespace ostrel_tui::right
