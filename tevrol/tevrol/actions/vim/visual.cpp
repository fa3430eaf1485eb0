// Visual mode: selecting text objects, swapping the selection's ends, switching between character-wise
// and line-wise, reselecting with gv, and operators on the selection with a form that "." repeats.
#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/motion.hpp"
#include "tevrol/actions/vim/object.hpp"
#include "tevrol/actions/vim/operator.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions::vim::visual {

using state::EditorMode;
using state::EditorState;
using state::Selection;

namespace {

// Whole rows from the smaller to the larger row, the anchor kept.
void line_selection(EditorState& s, Selection& sel, std::size_t a, std::size_t b) {
    const std::size_t hi = std::max(a, b);
    sel.start = {std::min(a, b), 0};
    sel.end = {hi, s.lines.last_col(hi)};
    sel.line_mode = true;
}

}  // namespace

void SelectObject::execute(EditorState& s) {
    if (s.mode != EditorMode::Visual) return;
    auto region = object::region(object, s, count);
    if (!region) return;
    if (region->kind == Region::Kind::Chars) {
        // Besides having nothing to select, an empty region could end at row 0, column 0, where
        // the row - 1 below would wrap around.
        if (region->start == region->end) return;
        // The region's end is exclusive, the selection's is not. An end at column 0 takes in the
        // row break before it: row 4, column 0 becomes row 3 at one past its last character.
        const Position end = region->end.col > 0
                                 ? Position{region->end.row, region->end.col - 1}
                                 : Position{region->end.row - 1, s.lines.len(region->end.row - 1)};
        s.selection = Selection{std::nullopt, region->start, end, false};
        s.cursor = end;
        return;
    }
    Selection sel{Position{region->first, 0}, {}, {}, true};
    line_selection(s, sel, region->first, region->last);
    s.selection = sel;
    s.cursor = {region->last, 0};
}

void SwapEnds::execute(EditorState& s) {
    if (!s.selection) return;
    auto& sel = *s.selection;
    // Line-wise, start and end stay in row order, so the anchor and the cursor trade places
    // instead. Anchor row 2 and cursor row 5 become 5 and 2, with rows 2 to 5 still selected.
    if (sel.line_mode) {
        const Position anchor = sel.anchor.value_or(sel.start);
        sel.anchor = s.cursor;
        s.cursor = anchor;
        line_selection(s, sel, anchor.row, sel.anchor->row);
        return;
    }
    std::swap(sel.start, sel.end);
    s.cursor = sel.end;
}

void VisualSwitch::execute(EditorState& s) {
    if (s.mode != EditorMode::Visual || !s.selection) return;
    auto& sel = *s.selection;
    if (sel.line_mode == line) {
        SwitchMode{EditorMode::Normal}.execute(s);
        return;
    }
    if (line) {
        // line_selection overwrites start with column 0 of the upper row, so the fixed end is kept
        // in the anchor for switching back.
        sel.anchor = sel.start;
        line_selection(s, sel, sel.start.row, s.cursor.row);
    } else {
        sel.start = sel.anchor.value_or(sel.start);
        sel.end = s.cursor;
        sel.line_mode = false;
        sel.anchor.reset();
    }
}

void Reselect::execute(EditorState& s) {
    if (!s.last_selection || s.lines.empty()) return;
    const std::size_t last = s.lines.size() - 1;
    // A copy: its rows are clamped to a text that may have shrunk, and last_selection itself stays
    // unchanged.
    auto [sel, cursor] = *s.last_selection;
    if (sel) {
        sel->start.row = std::min(sel->start.row, last);
        sel->end.row = std::min(sel->end.row, last);
        if (sel->anchor) sel->anchor->row = std::min(sel->anchor->row, last);
    }
    s.mode = EditorMode::Visual;
    s.insert_captured = false;
    s.selection = sel;
    cursor.row = std::min(cursor.row, last);
    cursor.col = std::min(cursor.col, s.lines.len(cursor.row));
    s.cursor = cursor;
}

void OperateSelection::execute(EditorState& s) {
    if (s.mode != EditorMode::Visual || !s.selection) {
        // Outside Visual mode this is a repeat, and runs only if an earlier run left a repeatable
        // form.
        if (s.mode == EditorMode::Visual || !repeat) return;
        operators::Operate{repeat->count, repeat->target, op}.execute(s);
        return;
    }
    if ((op == Operator::Indent || op == Operator::Outdent) && count && *count > 100) return;
    if (s.lines.empty()) return;
    // A reference into s.selection, so everything needed from it is read before the reset below.
    const auto& sel = *s.selection;
    const std::size_t last = s.lines.size() - 1;
    Position a = std::min(sel.start, sel.end), b = std::max(sel.start, sel.end);
    a.row = std::min(a.row, last);
    b.row = std::min(b.row, last);
    Region region;
    if (line || sel.line_mode) {
        region = Region::lines(a.row, b.row);
        repeat = RepeatForm{OpTarget::line(), b.row - a.row + 1};
    } else {
        const Position start{a.row, std::min(a.col, s.lines.len(a.row))};
        Position end;
        // The end character is included. An end past the row's last character includes the row
        // break, so the region runs to column 0 of the next row; the last row has no break.
        if (b.col < s.lines.len(b.row))
            end = {b.row, b.col + 1};
        else if (b.row != last)
            end = {b.row + 1, 0};
        else
            end = {b.row, s.lines.len(b.row)};
        region = Region::chars(start, end);
        // Only a stretch within one row has a repeatable form: columns 2 to 4 end at 5 and repeat
        // as l with a count of 3.
        if (start.row == end.row && start.col < end.col)
            repeat = RepeatForm{OpTarget::of(Motion::keyed(motion::MotionKey::Right)), end.col - start.col};
        else
            repeat.reset();
    }
    s.last_selection.emplace(s.selection, s.cursor);
    s.selection.reset();
    s.mode = EditorMode::Normal;
    s.insert_captured = false;
    operators::apply(s, op, region, count.value_or(1));
    // Insert mode lets the cursor stand past the last character, so it is clamped only outside
    // that mode.
    if (s.mode == EditorMode::Insert) return;
    s.cursor.col = std::min(s.cursor.col, s.lines.last_col(s.cursor.row));
}

}  // namespace tevrol::actions::vim::visual
