/*
 * Finds the typed query on the page and scrolls to one of its hits. Typing and stepping both take
 * the kept hits from `find_found`, store an index into them in `app.find->current`, and end in
 * `show_rows`, which moves the view's top row. The index says nothing about which hits it was set
 * for, so it is reset or clamped before a hit is shown.
 */
#include "ostrel_tui/reading/find.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/reading/main_act.hpp"

namespace ostrel_tui::reading {

using app::find_of;
using app::View;
using app::visible_rows;
using views::Focus;

namespace find_cpp {

using ostrel_core::workspace::TabS;

// The rows a hit covers, first and last.
std::pair<std::size_t, std::size_t> rows_of(const read::Hit& hit) {
    return {hit.row, hit.stretches.empty() ? hit.row : hit.stretches.back().row};
}

// An index past the end is ignored, so a query without hits (index 0 of none) leaves the page
// where it is.
void show_hit(App& app, const app::Found& found, std::size_t at) {
    if (at >= found.size()) return;
    const auto [first, last] = rows_of(found.hit(at));
    show_rows(app, first, last);
}

}  // namespace find_cpp

app::Hits find_hits(App& app) {
    const views::Find* find = find_of(app);
    if (find == nullptr || find->field.text.empty()) return app.found.on(nullptr, {});
    const std::shared_ptr<const read::Page> page = app.page();
    return app.found.on(page, ostrel_core::text::lower(find->field.text));
}

const app::Found* find_found(App& app) {
    const views::Find* find = find_of(app);
    if (find == nullptr || find->field.text.empty()) return nullptr;
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return nullptr;
    app.found.look(page, find->field.text);
    return &app.found;
}

void open_find(App& app) {
    // Under the editor the find line would stay hidden while the keys typed for it went on to the editor
    // as its keys: the editor's own search opens instead, on the screen.
    if (app::editor(app) != nullptr) {
        app::editor_search(app);
        return;
    }
    const find_cpp::TabS* cur = app::current_tab(app);
    if (cur == nullptr || !app::findable(cur->tab)) {
        app.note(ostrel_core::i18n::tr("Open a note first."));
        return;
    }
    pick::Field query;
    if (app.find && app.find->path == cur->tab.path) {
        query = pick::Field(app.find->field.text);
        query.fresh = !query.text.empty();
    }
    app.find = views::Find{std::move(query), cur->tab.path, 0};
    app.focus = Focus::Main;
    app.found.prepare(app.page());
}

void find_typed(App& app) {
    const app::Found* found = find_found(app);
    if (!app.find) return;
    if (found == nullptr) {
        app.find->current = 0;
        return;
    }
    const std::size_t below = found->first_from(view(app).top);
    // With hits on rows 3, 10 and 20, a top row of 12 gives index 2; a top row of 25 gives 3, the
    // size, and goes round to index 0.
    const std::size_t at = below == found->size() ? 0 : below;
    app.find->current = at;
    find_cpp::show_hit(app, *found, at);
}

void find_act(App& app, const pick::Act& act) {
    using A = pick::Act::Kind;
    switch (act.kind) {
        case A::FindNext:
        case A::FindPrev: {
            const app::Found* found = find_found(app);
            if (found == nullptr || found->size() == 0 || !app.find) return;
            const std::size_t n = found->size();
            // The hits may have become fewer since the index was set, so it is brought back into
            // range first.
            const std::size_t at = std::min(app.find->current, n - 1);
            // Of 5 hits, next from 4 gives 0 and previous from 0 gives (0 + 5 - 1) % 5 = 4; adding
            // n first keeps the unsigned value from wrapping.
            app.find->current = act.kind == A::FindNext ? (at + 1) % n : (at + n - 1) % n;
            find_cpp::show_hit(app, *found, app.find->current);
            return;
        }
        case A::PageUp:
        case A::PageDown:
            main_act(app, act);
            return;
        case A::Close:
            app.find.reset();
            return;
        default:
            return;
    }
}

void show_rows(App& app, std::size_t first, std::size_t last) {
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return;
    const std::size_t h = visible_rows(app);
    View& v = view_mut(app);
    const std::size_t t = v.top;
    if (first >= t && last < t + h) return;
    const std::size_t keep_last = last + 1 >= h ? last + 1 - h : 0;
    const std::size_t keep_above = first >= h / 3 ? first - h / 3 : 0;
    // With 30 rows visible, a hit on row 50 needs a top of at least 21 to show and 40 to keep ten
    // rows above it, so 40 is taken. A hit over rows 50 to 90 would need 61, but the top stops at
    // 50 so that its first row stays visible.
    std::size_t top = std::min(std::max(keep_last, keep_above), first);
    top = std::min(top, page->rows.size() > h ? page->rows.size() - h : 0);
    v.top = top;
}

}  // namespace ostrel_tui::reading
