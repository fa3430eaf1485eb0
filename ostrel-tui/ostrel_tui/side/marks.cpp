#include "ostrel_tui/side/marks.hpp"

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::side {

std::vector<SideRow> mark_rows(const App& app) {
    std::vector<SideRow> rows;
    const std::vector<Path> marks = app.core.marks();
    if (marks.empty()) {
        rows.push_back(
            side(std::string(ostrel_core::i18n::tr("No bookmarks yet. b bookmarks the file shown."))));
        return rows;
    }
    const ostrel_core::git::Changes* changes = app.core.git_changes();
    for (const Path& p : marks) {
        std::uint8_t look = style::file;
        if (changes != nullptr) {
            const std::uint8_t kind = changes->kind(p);
            // Every kind of conflict is drawn as one.
            if (kind != ostrel_core::git::Changes::unchanged)
                look = std::min(kind, ostrel_core::git::Changes::conflicted);
        }
        rows.push_back(SideRow{ostrel_core::text::lossy(p.stem()),
                               p.has_parent() ? ostrel_core::paths::rel_str(p.parent()) : std::string(),
                               Go{Go::Open{p}}, look});
    }
    return rows;
}

void marks_act(App& app, const pick::Act& act) {
    using A = pick::Act::Kind;
    const std::vector<SideRow> rows = mark_rows(app);
    if (list_move(app.mark_sel, selectable(rows), act, left_page(app, false))) return;
    if (act.kind != A::Open && act.kind != A::OpenNewTab) return;
    const std::optional<Go> go = go_of(rows, app.mark_sel);
    if (!go) return;
    // A bookmarked file that another program moved away or deleted is not opened as an empty page under its
    // old name: the shown tab stays, and the message line says why, as going back to it would.
    if (const Path* file = go->file(); file && app.core.gone(ostrel_core::workspace::Tab::of_file(*file))) {
        app.take_in({ostrel_core::effects::Effect::failed(
            std::nullopt, ostrel_core::i18n::fill(
                              ostrel_core::i18n::tr(
                                  "“{}” is no longer in the vault: it was moved to the trash or deleted."),
                              {ostrel_core::paths::rel_str(*file)}))});
        return;
    }
    side_go(app, *go, act.kind == A::OpenNewTab);
}

}  // namespace ostrel_tui::side
