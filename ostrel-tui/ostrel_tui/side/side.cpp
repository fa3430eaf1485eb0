/*
 * Holds what the left sidebar's lists share: moving a selection, finding the destination behind it
 * and carrying that out. `left_act` hands an act to the handler of the current view; the bookmarks
 * and search handlers try `list_move` first and pass a taken destination to `side_go`. There the
 * destination becomes a command, or for a tag a change of the sidebar to its search results.
 * Selections count only rows with a destination, so `selectable` and `go_of` have to skip the same
 * rows.
 */
#include "ostrel_tui/side/side.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/side/marks.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/tree.hpp"

namespace ostrel_tui::side {

namespace side_steps {

using Cmd = ostrel_core::command::Command;
using A = pick::Act::Kind;

// A file opened from a side list takes the focus to the main pane, even one shown already; one not opened
// leaves it in the list.
void run(App& app, Cmd cmd) {
    if (app::run_showing(app, std::move(cmd))) app.focus = Focus::Main;
}

// Joins several lambdas into one visitor. The using declaration brings all their call operators
// into one overload set; without it the call would be ambiguous. A new alternative of Go needs a
// lambda in `side_go` that accepts it, or the visit does not compile.
template <class... F>
struct Each : F... {
    using F::operator()...;
};

}  // namespace side_steps

// The pointer leads into this Go and is valid only as long as the Go lives and keeps its value.
const Path* Go::file() const {
    if (const auto* o = std::get_if<Open>(&value)) return &o->path;
    if (const auto* o = std::get_if<OpenAt>(&value)) return &o->path;
    return nullptr;
}

SideRow side(std::string text, std::optional<Go> go) {
    return SideRow{std::move(text), "", std::move(go), style::message};
}

bool list_move(std::size_t& sel, std::size_t len, const pick::Act& act, std::size_t page) {
    using side_steps::A;
    // An empty list counts as having last index 0, so the downward movements and Last put the
    // selection at 0 there.
    const std::size_t last = len > 0 ? len - 1 : 0;
    // A page of 1 would halve to 0 and leave the selection stuck.
    const std::size_t half = std::max<std::size_t>(page / 2, 1);
    // The length is not consulted, so a selection past the end steps up from where it stands; a
    // caller that does not want this caps it first, as `search_act` does.
    const auto up = [&](std::size_t by) { sel = sel > by ? sel - by : 0; };
    // Comparing the remaining distance avoids overflow in sel + by: with last 9, sel 7 and by 5,
    // the distance 2 is less than 5, so it stops at 9. The test against last comes first because
    // last - sel would wrap for a selection past the end.
    const auto down = [&](std::size_t by) { sel = sel >= last || last - sel < by ? last : sel + by; };
    switch (act.kind) {
        case A::Up:
            up(1);
            return true;
        case A::HalfUp:
            up(half);
            return true;
        case A::PageUp:
            up(page);
            return true;
        case A::Down:
            down(1);
            return true;
        case A::HalfDown:
            down(half);
            return true;
        case A::PageDown:
            down(page);
            return true;
        case A::First:
            sel = 0;
            return true;
        case A::Last:
            sel = last;
            return true;
        default:
            return false;
    }
}

std::size_t selectable(std::span<const SideRow> rows) {
    return static_cast<std::size_t>(
        std::ranges::count_if(rows, [](const SideRow& r) { return r.go.has_value(); }));
}

std::optional<Go> go_of(std::span<const SideRow> rows, std::size_t n) {
    for (const SideRow& row : rows) {
        // Headings and messages do not use up a count: with a heading followed by two entries, n =
        // 1 is the second entry.
        if (!row.go) continue;
        if (n == 0) return row.go;
        --n;
    }
    return std::nullopt;
}

std::vector<views::SideRow> drawn(std::span<const SideRow> rows) {
    std::vector<views::SideRow> out;
    out.reserve(rows.size());
    // The drawing learns only whether a row can be selected, not where it leads.
    for (const SideRow& r : rows) out.push_back(views::SideRow{r.text, r.detail, r.go.has_value(), r.style});
    return out;
}

void side_go(App& app, const Go& go, bool new_tab) {
    using side_steps::Cmd;
    using side_steps::run;
    std::visit(side_steps::Each{
                   [&](const Go::Open& g) {
                       run(app, Cmd{Cmd::Open{g.path, new_tab}});
                   },
                   [&](const Go::OpenAt& g) {
                       run(app, Cmd{Cmd::OpenAt{g.path, g.line, new_tab}});
                   },
                   [&](const Go::Line& g) {
                       // The page's lines are shown by the main pane's own handler; the current tab's note
                       // shows the line through the core's show-line effect.
                       if (const auto file = app.core.workspace.current_file())
                           run(app, Cmd{Cmd::OpenAt{*file, g.line, false}});
                   },
                   [&](const Go::Link& g) { run(app, Cmd{Cmd::OpenLink{g.text}}); },
                   [&](const Go::Tag& g) {
                       // No command is run here, so the focus is set directly. Leaving `searching`
                       // off puts the next act on the first result, unlike `show_left`, which
                       // starts typing.
                       app.search = pick::Field(g.text);
                       app.left_shown = true;
                       app.left_view = LeftView::Search;
                       app.focus = Focus::Left;
                       app.searching = false;
                       app.search_sel = 0;
                   },
                   [&](const Go::Show& g) {
                       run(app, Cmd{Cmd::Show{g.tab, new_tab}});
                   },
                   [&](const Go::Changes& g) {
                       // The command takes a whole tab, so one of kind Changes is made up for the
                       // path.
                       ostrel_core::workspace::Tab tab;
                       tab.kind = ostrel_core::workspace::Tab::Changes;
                       tab.path = g.path;
                       run(app, Cmd{Cmd::Show{tab, new_tab}});
                   },
                   [&](const Go::More&) { run(app, Cmd{Cmd::GitMore{}}); },
               },
               go.value);
}

std::size_t left_page(const App& app, bool search) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes || !panes->left) return 10;
    const std::size_t h = panes->left->height, less = search ? 2 : 1;
    // Compared before subtracting, as the numbers are unsigned: a height of 20 gives 18 for the
    // search and 19 otherwise, while a height of 2 gives 1 for the search.
    return h > less ? h - less : 1;
}

void show_left(App& app, LeftView wanted) {
    if (wanted == LeftView::Search) {
        app.left_shown = true;
        app.left_view = LeftView::Search;
        app.focus = Focus::Left;
        app.searching = true;
        app.search.fresh = false;
        return;
    }
    // Asking for the view already shown hides the sidebar, even when the focus is elsewhere. The
    // focus moves only if it was in the sidebar, since it would otherwise rest on something
    // hidden.
    if (app.left_shown && app.left_view == wanted) {
        app.left_shown = false;
        if (app.focus == Focus::Left) app.focus = Focus::Main;
        return;
    }
    app.left_shown = true;
    app.left_view = wanted;
    app.focus = Focus::Left;
}

SidesShown sides_shown(const App& app) {
    SidesShown out;
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes) return out;
    // The flag alone is not enough: the sidebar may be switched on and still have been given no
    // area in the layout.
    out.right = app.right_shown && panes->right.has_value();
    out.search = app.left_shown && app.left_view == LeftView::Search && panes->left.has_value();
    out.main = !app.recovery && !panes->narrow;
    return out;
}

std::optional<Path> selected(const App& app) {
    if (!app.left_shown || app.focus != Focus::Left) return std::nullopt;
    switch (app.left_view) {
        case LeftView::Files: {
            const std::vector<Row> rows = tree_rows(app);
            if (rows.empty()) return std::nullopt;
            // The tree's selection is kept as a path, not a number. When no row has that path, for
            // instance because none is built for it, the first row counts as selected.
            if (app.tree_sel) {
                for (const Row& r : rows) {
                    if (r.path == *app.tree_sel) return r.path;
                }
            }
            return rows.front().path;
        }
        case LeftView::Search: {
            const std::size_t n = app::search_targets(app);
            // Capped as in `search_rows`, so this is the entry drawn as selected. A line of a note
            // gives the path of its note.
            const std::optional<Go> go = search_go(app, std::min(app.search_sel, n > 0 ? n - 1 : 0));
            if (go && go->file()) return *go->file();
            return std::nullopt;
        }
        case LeftView::Bookmarks: {
            const std::vector<Path> marks = app.core.marks();
            // Not capped, unlike the search: a selection past the last bookmark means that none is
            // selected.
            if (app.mark_sel < marks.size()) return marks[app.mark_sel];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void left_act(App& app, const pick::Act& act) {
    switch (app.left_view) {
        case LeftView::Files:
            tree_act(app, act);
            return;
        case LeftView::Search:
            search_act(app, act);
            return;
        case LeftView::Bookmarks:
            marks_act(app, act);
            return;
    }
}

}  // namespace ostrel_tui::side
