/*
 * Turns the current tab's stored position in a base into a laid-out table, and keys into new
 * positions. `base_view` finds the state by tab id, `base_shown_in` makes or reuses the table and
 * lays it out, and both `settle_base` and `base_act` read the result back through `state_of`, so
 * they start from what the layout shows. Changes go through `store`, which also marks the App
 * dirty. The cache holds one table, so a different base or view replaces it.
 */
#include "ostrel_tui/app/base_tab.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/base/made.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {

namespace base_tab_cpp {

// The area a base tab is laid out for: the main pane less its padding (its whole width when below 5).
std::optional<std::pair<std::size_t, std::size_t>> pane_size(const App& app) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes) return std::nullopt;
    const std::size_t w = panes->main.width;
    // A width of 80 gives 78; a width of 4 stays 4, so the subtraction can't wrap.
    return std::pair<std::size_t, std::size_t>{w < 5 ? w : w - 2, panes->main.height};
}

views::BaseView state_of(const views::BaseShown& shown) {
    return views::BaseView{shown.path, shown.view, shown.row, shown.column, shown.top};
}

// Lets `settle_base`, which runs after every event, skip `store` when nothing moved.
bool same(const views::BaseView& a, const views::BaseView& b) {
    return a.path == b.path && a.view == b.view && a.row == b.row && a.column == b.column && a.top == b.top;
}

// Files the state under the id of the tab that is current at this moment, replacing an older one.
// Without a current tab it does nothing.
void store(App& app, views::BaseView state) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return;
    app.bases.insert_or_assign(ws.tabs[ws.current].id, std::move(state));
    app.dirty = true;
}

// Subtraction that stops at 0: less(2, 5) is 0, where the unsigned 2 - 5 would wrap to a huge
// number.
std::size_t less(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

}  // namespace base_tab_cpp

std::optional<views::BaseView> base_view(const App& app) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return std::nullopt;
    const ostrel_core::workspace::TabS& cur = ws.tabs[ws.current];
    if (cur.tab.kind != ostrel_core::workspace::Tab::Base) return std::nullopt;
    // A stored state counts only while its path is still the tab's; otherwise the tab starts from
    // a default state for its own path.
    if (const auto it = app.bases.find(cur.id); it != app.bases.end() && it->second.path == cur.tab.path) {
        return it->second;
    }
    return views::BaseView{cur.tab.path};
}

std::optional<views::BaseShown> base_shown_in(App& app, std::size_t width, std::size_t height) {
    const std::optional<views::BaseView> state = base_view(app);
    if (!state) return std::nullopt;
    // A base whose text can't be had is made from an empty text, so the caller still gets a
    // layout.
    std::string text = app.doc_text(state->path).value_or("");
    const ostrel_core::vault::Vault& v = app.core.vault;
    const std::array<std::uint64_t, 3> counters{v.change_count, v.notes.size(), v.files.size()};
    std::optional<BaseEntry>& cache = app.base_cache;
    // The text is compared whole besides the vault's counters. `due` covers a table that went
    // stale by the clock alone, with nothing edited.
    const bool hit = cache && cache->made && cache->path == state->path && cache->view == state->view &&
                     cache->vault == counters && cache->text == text && !cache->seen.due();
    if (!hit) {
        auto made = std::make_shared<const base::Made>(
            base::make(text, state->view, *v.base_index(), std::nullopt, false));
        // Braced initialisers run from left to right, so `made->seen` is read before `made` is
        // moved from at the end of the list.
        cache = BaseEntry{state->path, made->seen, state->view, counters, std::move(text), std::move(made)};
    }
    // The layout is computed on every call, hit or not: it depends on the size, the position and
    // the theme, none of which is part of the cache's key.
    return views::lay_out(cache->made, *state, app.theme.colours, width, height);
}

void settle_base(App& app) {
    using namespace base_tab_cpp;
    if (app.recovery) return;
    const std::optional<draw::Panes> panes = app.panes();
    // Returning here leaves the stored position as it was, so a passing small size doesn't clamp
    // it.
    if (!panes || panes->narrow) return;
    const auto size = pane_size(app);
    const std::optional<views::BaseView> was = base_view(app);
    if (!size || !was) return;
    const std::optional<views::BaseShown> shown = base_shown_in(app, size->first, size->second);
    if (!shown) return;
    views::BaseView now = state_of(*shown);
    if (!same(now, *was)) store(app, std::move(now));
}

void base_act(App& app, const pick::Act& act) {
    using namespace base_tab_cpp;
    using A = pick::Act::Kind;
    const auto size = pane_size(app);
    if (!size) return;
    const std::optional<views::BaseShown> shown = base_shown_in(app, size->first, size->second);
    if (!shown) return;
    const base::Made& made = *shown->made;
    const std::size_t rows = made.layout.row_lines.size();
    // With no rows this is 0, so Down on an empty table gives min(0 + 1, 0) = 0.
    const std::size_t last = rows > 0 ? rows - 1 : 0;
    const std::size_t page = std::max<std::size_t>(shown->body, 1);
    // A page of 10 moves by 5. A page of 1 would halve to 0 and the key would do nothing, hence
    // the floor of 1.
    const std::size_t half = page < 4 ? 1 : page / 2;
    views::BaseView next = state_of(*shown);
    std::size_t& row = next.row;
    switch (act.kind) {
        case A::Up:
            row = less(row, 1);
            break;
        case A::Down:
            row = std::min(row + 1, last);
            break;
        case A::HalfUp:
            row = less(row, half);
            break;
        case A::HalfDown:
            row = std::min(row + half, last);
            break;
        case A::PageUp:
            row = less(row, page);
            break;
        case A::PageDown:
            row = std::min(row + page, last);
            break;
        case A::First:
            row = 0;
            break;
        case A::Last:
            row = last;
            break;
        case A::Left:
            next.column = less(next.column, 1);
            // Columns and views return early and so skip the scrolling at the end, which is for
            // row moves.
            return store(app, std::move(next));
        case A::Right:
            // Moves on only while the frame ends short of the last column.
            if (shown->frame.end < shown->frame.count) ++next.column;
            return store(app, std::move(next));
        case A::SwitchView: {
            // At least 1, as the count is a divisor below. Adding `views` before taking 1 keeps
            // the step back from wrapping: with 3 views, from view 0, (0 + 3 - 1) % 3 = 2.
            const std::size_t views = std::max<std::size_t>(made.table.views.size(), 1);
            next.view = act.as<pick::Step>() == pick::Step::Next ? (next.view + 1) % views
                                                                 : (next.view + views - 1) % views;
            next.row = next.column = next.top = 0;
            return store(app, std::move(next));
        }
        case A::Open:
        case A::OpenNewTab: {
            if (rows == 0 || shown->row >= rows) return app.note(ostrel_core::i18n::tr("No results"));
            // The selected row is an index into `row_lines`, which gives its line in the layout;
            // that line names the group and the row within it, where the note's path is the key.
            const base::BodyLine& line = made.layout.lines[made.layout.row_lines[shown->row]];
            if (line.kind != base::BodyLine::Kind::Row) return app.note(ostrel_core::i18n::tr("No results"));
            Path path = made.table.parts[line.group].rows[line.row].key;
            // Stored before the command runs, because `store` writes to whichever tab is current
            // and opening a note may change that.
            store(app, std::move(next));
            app::run_command(app, ostrel_core::command::Command{ostrel_core::command::Command::Open{
                                      std::move(path), act.kind == A::OpenNewTab}});
            return;
        }
        default:
            return;
    }
    const std::size_t count = made.layout.lines.size();
    // Keeps the last page full: 50 lines in a body of 20 allow a top of at most 30, and a body
    // taller than the list gives 0.
    next.top = std::min(next.top, less(count, shown->body));
    // The test on `row` guards the index into `row_lines` when the table has no rows.
    if (shown->body > 0 && row < rows)
        next.top = views::scrolled(made, made.layout.row_lines[row], next.top, shown->body);
    store(app, std::move(next));
}

}  // namespace ostrel_tui::app
