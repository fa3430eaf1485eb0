#include "ostrel_tui/app/offer.hpp"

#include <algorithm>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/editor/ops.hpp"
#include "tevrol/helper/unicode.hpp"

namespace ostrel_tui::app {

namespace offer_cpp {

using ostrel_core::edit::CharPos;

// Whether the characters before column `col` of row `row` can start a list: a "[[" or a "/". The list is
// made from the row alone, so a row without either costs nothing more; and only the characters after
// those the editor knows to hold neither are looked at.
bool may_offer(const editor::Ed& ed, const tevrol::Lines& lines, std::size_t row, std::size_t col) {
    const std::u32string_view head = std::u32string_view(lines[row]).substr(0, col);
    editor::Ed::OfferScan& scan = ed.offer_scan;
    std::size_t clean = 0;
    if (scan.row == row) {
        if (const std::optional<tevrol::Lines::Kept> kept = lines.kept_since(scan.version, row))
            clean = std::min({scan.clean, kept->head, head.size()});
    }
    // A "[[" may start on the last character known to be clean.
    const std::u32string_view rest = head.substr(clean > 0 ? clean - 1 : 0);
    const bool may =
        rest.find(U"[[") != std::u32string_view::npos || rest.find(U'/') != std::u32string_view::npos;
    scan = {lines.version(), row, may ? clean : head.size()};
    return may;
}

}  // namespace offer_cpp

std::optional<ostrel_core::edit::Offer> offer(const App& app) {
    using namespace offer_cpp;
    if (app.focus != Focus::Main) return std::nullopt;
    const editor::Ed* ed = editor(app);
    if (ed == nullptr || app.core.vault.note(ed->path) == nullptr) return std::nullopt;
    auto s = ed->state.borrow();
    if (s->mode != tevrol::state::EditorMode::Insert) return std::nullopt;
    const tevrol::Line* row = s->lines.get(s->cursor.row);
    if (row == nullptr) return std::nullopt;
    const std::size_t col = std::min(s->cursor.col, row->size());
    if (!may_offer(*ed, s->lines, s->cursor.row, col)) return std::nullopt;
    const std::u32string_view head = std::u32string_view(*row).substr(0, col);
    // What is offered depends on the row's text before the cursor alone; the editor's rows are the
    // note's lines, so the row's list, moved to where the row starts, is the note's.
    std::optional<ostrel_core::edit::Offer> found =
        ostrel_core::edit::offer(tevrol::helper::to_utf8(head), CharPos(col), *app.core.vault.link_names());
    if (!found) return std::nullopt;
    if (ed->dropped_offer && *ed->dropped_offer == found->query) return std::nullopt;
    std::size_t row_start = 0;
    for (std::size_t r = 0; r < s->cursor.row; ++r) row_start += s->lines.len(r) + 1;
    found->start = CharPos(found->start.value() + row_start);
    return found;
}

std::optional<views::OfferShown> offer_shown(const App& app) {
    std::optional<ostrel_core::edit::Offer> o = offer(app);
    if (!o) return std::nullopt;
    views::OfferShown shown;
    for (ostrel_core::edit::OfferItem& item : o->items) shown.names.push_back(std::move(item.label));
    shown.query = std::move(o->query);
    shown.selected = editor(app)->offer_sel;
    return shown;
}

void offer_act(App& app, const pick::Act& act) {
    using A = pick::Act::Kind;
    if (act.kind != A::Up && act.kind != A::Down && act.kind != A::TakeOffer && act.kind != A::DropOffer)
        return;
    pull(app);
    std::optional<ostrel_core::edit::Offer> o = offer(app);
    editor::Ed* ed = editor(app);
    if (!o || ed == nullptr) return;
    const std::size_t n = o->items.size();
    switch (act.kind) {
        case A::Up:
        case A::Down: {
            if (n == 0) return;
            const std::size_t sel = std::min(ed->offer_sel, n - 1);
            ed->offer_sel = act.kind == A::Down ? (sel + 1) % n : (sel + n - 1) % n;
            return;
        }
        case A::TakeOffer: {
            if (n == 0) return;
            const std::size_t sel = std::min(ed->offer_sel, n - 1);
            ed->offer_sel = 0;
            change(app, editor::take_slash(std::move(*o), sel));
            return;
        }
        default:
            ed->dropped_offer = o->query;
            return;
    }
}

}  // namespace ostrel_tui::app
