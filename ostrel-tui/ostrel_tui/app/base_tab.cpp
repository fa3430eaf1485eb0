#include "ostrel_tui/app/base_tab.hpp"

#include <memory>
#include <string>
#include <utility>

#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/base/made.hpp"

namespace ostrel_tui::app {

std::optional<views::BaseView> base_view(const App& app) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return std::nullopt;
    const ostrel_core::workspace::TabS& cur = ws.tabs[ws.current];
    if (cur.tab.kind != ostrel_core::workspace::Tab::Base) return std::nullopt;
    if (const auto it = app.bases.find(cur.id); it != app.bases.end() && it->second.path == cur.tab.path) {
        return it->second;
    }
    return views::BaseView{cur.tab.path};
}

std::optional<views::BaseShown> base_shown_in(App& app, std::size_t width, std::size_t height) {
    const std::optional<views::BaseView> state = base_view(app);
    if (!state) return std::nullopt;
    std::string text = app.doc_text(state->path).value_or("");
    const ostrel_core::vault::Vault& v = app.core.vault;
    const std::array<std::uint64_t, 3> counters{v.change_count, v.notes.size(), v.files.size()};
    std::optional<BaseEntry>& cache = app.base_cache;
    const bool hit = cache && cache->made && cache->path == state->path && cache->view == state->view &&
                     cache->vault == counters && cache->text == text && !cache->seen.due();
    if (!hit) {
        auto made = std::make_shared<const base::Made>(
            base::make(text, state->view, *v.base_index(), std::nullopt, false));
        cache = BaseEntry{state->path, made->seen, state->view, counters, std::move(text), std::move(made)};
    }
    return views::lay_out(cache->made, *state, app.theme.colours, width, height);
}

}  // namespace ostrel_tui::app
