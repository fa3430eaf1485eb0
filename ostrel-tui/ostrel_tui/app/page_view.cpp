/*
 * Keeps the current tab's reading page at a valid scroll position. show_page_line and follow_chat
 * find a page row through line_rows, cap it so that the page's end does not rise above the bottom
 * of the pane, and store it in the View that tab_view gives. visible_rows supplies the pane's
 * height and asks find_of, because an open find line takes a row.
 */
#include "ostrel_tui/app/page_view.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_tui/agent/chat_text.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"

namespace ostrel_tui::app {

namespace page_view_cpp {

// Subtraction that stops at 0, as unsigned sizes would wrap: less(1, 2) is 0.
std::size_t less(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

}  // namespace page_view_cpp

const ostrel_core::workspace::TabS* current_tab(const App& app) {
    const auto& ws = app.core.workspace;
    return ws.current < ws.tabs.size() ? &ws.tabs[ws.current] : nullptr;
}

View& tab_view(App& app, const ostrel_core::workspace::TabS& tab) {
    // try_emplace leaves an existing view alone, so its scroll position survives; a new tab id
    // starts at row 0.
    View& view = app.views.try_emplace(tab.id, View{tab.tab, 0, std::nullopt}).first->second;
    // The view kept for what the tab showed before: the file now shown starts at its top.
    if (!(view.tab == tab.tab)) view = View{tab.tab, 0, std::nullopt};
    return view;
}

bool findable(const ostrel_core::workspace::Tab& tab) {
    using ostrel_core::workspace::Tab;
    return tab.kind == Tab::Note ||
           (tab.kind == Tab::File && ostrel_core::content::text_lang(tab.path).has_value());
}

const views::Find* find_of(const App& app) {
    const ostrel_core::workspace::TabS* cur = current_tab(app);
    if (!app.find || cur == nullptr || !findable(cur->tab) || !(cur->tab.path == app.find->path))
        return nullptr;
    if (editor(app) != nullptr) return nullptr;
    return &*app.find;
}

std::size_t visible_rows(const App& app) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes) return 1;
    std::size_t h = panes->main.height;
    if (app.unreadable()) h = page_view_cpp::less(h, 2);
    if (find_of(app) != nullptr) h = page_view_cpp::less(h, 1);
    // Height 20 with banner and find line gives 17; height 2 with the banner gives 0, raised to 1.
    return std::max<std::size_t>(h, 1);
}

void show_page_line(App& app, std::uint64_t line) {
    const std::shared_ptr<const read::Page> page = app.page();
    const ostrel_core::workspace::TabS* cur = current_tab(app);
    if (!page || cur == nullptr) return;
    std::size_t row = 0;
    for (const read::LineRow& lr : page->line_rows) {
        if (lr.line <= line) row = lr.row;
    }
    const std::size_t max_top = page_view_cpp::less(page->rows.size(), visible_rows(app));
    tab_view(app, *cur).top = std::min(row, max_top);
}

void follow_chat(App& app, const read::Page& page) {
    const ostrel_core::workspace::TabS* cur = current_tab(app);
    if (cur == nullptr || cur->tab.kind != ostrel_core::workspace::Tab::Agent) return;
    View& view = tab_view(app, *cur);
    const std::size_t max_top = page_view_cpp::less(page.rows.size(), visible_rows(app));
    const std::optional<agent::Asked> asked = agent::asked(app.core);
    // A question with a new key is brought to the top once; after that the view moves only if
    // at_end is set.
    if (asked && asked->key != view.asked) {
        // The markdown starts one line down (the line feed put in front of the page text).
        std::size_t row = max_top;
        for (const read::LineRow& lr : page.line_rows) {
            if (lr.line <= asked->line + 1) row = lr.row;
        }
        view.top = std::min(row, max_top);
    } else if (view.at_end) {
        view.top = max_top;
    }
    view.asked = asked ? asked->key : 0;
    // Taken after the move, for the next call: with 40 rows and 15 visible, top 25 counts as the
    // end.
    view.at_end = view.top >= max_top;
}

}  // namespace ostrel_tui::app
