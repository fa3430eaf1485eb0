/*
 * Counts the selectable entries of the right sidebar and the search results, and lowers a
 * selection that lies past the end. right_len handles the git and history views itself and leaves
 * the rest to right_count, which works on the note from shown_note except for tags. The clamps
 * return early while their list has no area on screen, so a hidden list keeps its selection. Only
 * right_sel and search_sel are written here.
 */
#include "ostrel_tui/app/lists.hpp"

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/line_hits.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/app/git_panel.hpp"

namespace ostrel_tui::app {

// search_targets counts up to search_shown_lines rows per note, so LineHits has to keep at least
// as many lines; otherwise rows without a line would be counted.
static_assert(search_shown_lines <= ostrel_core::vault::LineHits::kept);

using ostrel_core::workspace::Tab;

const ostrel_core::note::Note* shown_note(const App& app) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return nullptr;
    const Tab& tab = ws.tabs[ws.current].tab;
    if (tab.kind != Tab::Note) return nullptr;
    return app.core.vault.note(tab.path);
}

std::size_t right_count(const App& app) {
    const RightView view = app.right_view;
    const ostrel_core::vault::Vault& vault = app.core.vault;
    if (view == RightView::Git || view == RightView::History) return 0;
    if (view == RightView::Tags) return vault.tags().size();
    const ostrel_core::note::Note* note = shown_note(app);
    if (note == nullptr) return 0;
    switch (view) {
        case RightView::Backlinks: {
            std::size_t n = backlinks(app, note->path)->size();
            // Mentions are indexes into vault.notes; one past its end has no note to go to and is
            // left out.
            for (std::size_t i : *vault.unlinked_mentions(note->path, note->name))
                n += i < vault.notes.size() ? 1 : 0;
            return n;
        }
        case RightView::Outgoing:
            return vault.outgoing(note->path).size();
        default:
            return note->headings.size();
    }
}

std::size_t right_len(const App& app) {
    switch (app.right_view) {
        case RightView::Git: {
            const ostrel_core::git::Changes* changes = app.core.git_changes();
            return changes ? changes->entries.size() : 0;
        }
        case RightView::History:
            return git_entries(app);
        default:
            return right_count(app);
    }
}

void clamp_right(App& app) {
    if (!app.right_shown) return;
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes || !panes->right) return;
    const std::size_t len = right_len(app);
    // The empty case is apart because len - 1 would wrap; with 5 entries a selection of 7 becomes
    // 4.
    app.right_sel = len == 0 ? 0 : std::min(app.right_sel, len - 1);
}

std::size_t search_targets(const ostrel_core::vault::LineHits& hits) {
    std::size_t n = hits.found.size();
    // Two notes with 5 and 2 matching lines give 2 + 3 + 2 = 7 targets.
    for (const auto& found : hits.found) n += std::min(found.count, search_shown_lines);
    return n;
}

std::size_t search_targets(const App& app) {
    if (app.search.text.empty()) return 0;
    return search_targets(*app.core.vault.search_lines(ostrel_core::text::lower(app.search.text)));
}

void clamp_search(App& app) {
    if (!app.left_shown || app.left_view != LeftView::Search) return;
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes || !panes->left) return;
    const std::size_t n = search_targets(app);
    app.search_sel = std::min(app.search_sel, n > 0 ? n - 1 : 0);
}

}  // namespace ostrel_tui::app
