/*
 * Runs the query against the vault and presents the hits as a flat list of notes and matching
 * lines. The selection is a number counting only rows with a destination, and `search_go` maps it
 * back by arithmetic on the hits instead of building rows. Both therefore have to lower-case the
 * query, limit the lines per note and order the hits in the same way. `search_act` switches
 * between typing and results, then moves or takes.
 */
#include "ostrel_tui/side/search.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/line_hits.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/lists.hpp"

namespace ostrel_tui::side {

namespace search_steps {

namespace i18n = ostrel_core::i18n;
using A = pick::Act::Kind;

using app::search_shown_lines;

std::string folder_text(const Path& path) {
    return path.has_parent() ? ostrel_core::paths::rel_str(path.parent()) : std::string();
}

}  // namespace search_steps

std::vector<SideRow> search_rows(const App& app, std::optional<std::size_t> after) {
    namespace i18n = search_steps::i18n;
    using Hits = ostrel_core::vault::LineHits;
    std::vector<SideRow> rows;
    if (app.search.text.empty()) {
        rows.push_back(side(std::string(i18n::tr("Tip: #tag finds notes with that tag."))));
        return rows;
    }
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const auto hits = vault.search_lines(ostrel_core::text::lower(app.search.text));
    rows.push_back(SideRow{i18n::fill("{}  {}", {i18n::tr("Results"), std::to_string(hits->size())}), "",
                           std::nullopt, style::heading});
    if (hits->empty()) rows.push_back(side(std::string(i18n::tr("No matches."))));
    const std::size_t targets_total = app::search_targets(*hits);
    // The App is const here, so a selection past the end is capped in a local copy only.
    const std::size_t sel = std::min(app.search_sel, targets_total > 0 ? targets_total - 1 : 0);
    // Room for every row (a count of more lines at most once per note), or with a cut for the rows up to
    // the selected result and the cut below it.
    const std::size_t all_rows = 2 + targets_total + hits->size();
    // This only sizes the allocation; the loop below decides where the rows end.
    rows.reserve(after ? std::min(all_rows, 2 * sel + *after + 8) : all_rows);
    // The row of the selected result, once built; the drawing caps the selection at the last result.
    std::optional<std::size_t> sel_row;
    std::size_t targets = 0;
    const auto add = [&](SideRow row) {
        // The test of row.go comes first so that `targets` counts only rows with a destination.
        // The size before the push is the index the row will get.
        if (row.go && targets++ == sel) sel_row = rows.size();
        rows.push_back(std::move(row));
    };
    for (const Hits::Found& found : hits->found) {
        // Tested between notes, so the last note is always complete. With the selected row at 1
        // and `after` at 30, it stops once there are more than 31 rows.
        if (after && sel_row && rows.size() > *sel_row + *after) break;
        const ostrel_core::note::Note& note = vault.notes[found.note];
        add(SideRow{note.name, search_steps::folder_text(note.path), Go{Go::Open{note.path}}, style::file});
        const std::span<const Hits::Line> lines = hits->lines_of(found);
        const std::size_t shown = std::min(lines.size(), app::search_shown_lines);
        for (std::size_t i = 0; i < shown; ++i) {
            std::string text = "  ";
            text += Hits::line_text(note.text(), lines[i]);
            add(SideRow{std::move(text), "", Go{Go::OpenAt{note.path, lines[i].number}}, style::found});
        }
        // The rest is counted from the note's total: 5 matches with 3 shown give "+2 more lines".
        if (found.total > shown) {
            const std::size_t more = found.total - shown;
            add(side(i18n::fill("  +{} {}",
                                {std::to_string(more), i18n::tr(more == 1 ? "more line" : "more lines")})));
        }
    }
    return rows;
}

// Each note takes one place for itself and one per shown line. If the first note shows 3 lines, it
// covers 0 to 3; n = 5 becomes 5 - 4 = 1, the first line of the second note. The limit must stay
// the one `search_rows` uses.
std::optional<Go> search_go(const App& app, std::size_t n) {
    if (app.search.text.empty()) return std::nullopt;
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const auto hits = vault.search_lines(ostrel_core::text::lower(app.search.text));
    for (const ostrel_core::vault::LineHits::Found& found : hits->found) {
        const std::size_t shown = std::min(found.count, app::search_shown_lines);
        if (n > shown) {
            n -= shown + 1;
            continue;
        }
        const Path& path = vault.notes[found.note].path;
        if (n == 0) return Go{Go::Open{path}};
        return Go{Go::OpenAt{path, hits->lines[found.first + n - 1].number}};
    }
    return std::nullopt;
}

void search_act(App& app, const pick::Act& act) {
    using search_steps::A;
    // While typing, every act but Down and Open is ignored here, and neither of those opens a
    // result yet.
    if (app.searching) {
        if (act.kind == A::Down || act.kind == A::Open) {
            app.searching = false;
            app.search_sel = 0;
        }
        return;
    }
    const std::size_t n = app::search_targets(app);
    // A changed query can leave fewer results, so the selection is capped before it is moved or
    // taken.
    app.search_sel = std::min(app.search_sel, n > 0 ? n - 1 : 0);
    if (list_move(app.search_sel, n, act, left_page(app, true))) return;
    if (act.kind != A::Open && act.kind != A::OpenNewTab) return;
    const std::optional<Go> go = search_go(app, app.search_sel);
    if (!go) return;
    side_go(app, *go, act.kind == A::OpenNewTab);
}

}  // namespace ostrel_tui::side
