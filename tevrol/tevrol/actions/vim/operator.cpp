/*
 * Turns an operator and its target into an edit of the text, clipboard, cursor and mode.
 * Operate::execute resolves a motion, a text object or a count of rows to one region, drops empty
 * ones, and passes the rest to apply. In apply, operators that change the text capture the state
 * first, and text bound for the clipboard is read before it is removed. The cursor is then set
 * against the rows that remain.
 */
#include "tevrol/actions/vim/operator.hpp"

#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/count.hpp"
#include "tevrol/actions/vim/motion.hpp"
#include "tevrol/actions/vim/object.hpp"
#include "tevrol/actions/vim/region.hpp"
#include "tevrol/actions/vim/rows.hpp"
#include "tevrol/actions/vim/walk.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions::vim::operators {

using motion::MotionKind;
using state::EditorMode;
using state::EditorState;

namespace {

// The cursor moved onto the text: the last row at most, the row's last column at most.
Position clamped(const EditorState& s) {
    if (s.lines.empty()) return {};
    const std::size_t r = std::min(s.cursor.row, s.lines.size() - 1);
    return {r, std::min(s.cursor.col, s.lines.last_col(r))};
}

// Callers run s.capture() beforehand, and insert_captured is set on that ground; a new caller must
// capture first as well.
void enter_insert(EditorState& s) {
    s.mode = EditorMode::Insert;
    s.insert_captured = true;
}

// A hook, when set, decides alone. Otherwise indenting adds one tab, and outdenting takes one
// leading tab or up to four leading spaces: two spaces before a word both go, six leave two.
Line shifted(const EditorState& s, const Line& row, bool indent) {
    if (s.indent_hook && *s.indent_hook) return (*s.indent_hook)(row, indent);
    if (indent) return U"\t" + row;
    if (!row.empty() && row[0] == U'\t') return row.substr(1);
    std::size_t n = 0;
    while (n < 4 && n < row.size() && row[n] == U' ') ++n;
    return row.substr(n);
}

void shift(EditorState& s, const Region& region, std::size_t count, bool indent) {
    s.capture();
    std::size_t first, last;
    if (region.kind == Region::Kind::Lines) {
        first = region.first;
        last = region.last;
    } else {
        first = region.start.row;
        last = region.end.row;
        // A character region that ends at column 0 holds nothing of its end row, so that row is
        // not shifted.
        if (region.end.col == 0 && last > first) --last;
    }
    last = std::min(last, s.lines.size() - 1);
    for (std::size_t n = 0; n < std::max<std::size_t>(count, 1); ++n) {
        for (std::size_t r = first; r <= last; ++r) {
            // Empty rows are skipped so that indenting does not leave rows holding only
            // whitespace.
            if (s.lines.len(r) == 0) continue;
            Line next = shifted(s, s.lines[r], indent);
            if (next != s.lines[r]) s.lines.edit(r) = std::move(next);
        }
    }
    const std::size_t row = std::min(first, s.lines.size() - 1);
    s.cursor = {row, first_non_blank(s.lines, row)};
}

}  // namespace

void apply(EditorState& s, Operator op, const Region& region, std::size_t count) {
    if (s.lines.empty()) return;
    // This check stands ahead of any capture, so a refused count leaves no snapshot behind.
    if ((op == Operator::Indent || op == Operator::Outdent) && count > 100) return;
    // Taken before the edit, since Yank and the case operators place the cursor relative to where
    // it was.
    const Position c0 = clamped(s);
    const bool rows = region.kind == Region::Kind::Lines;
    switch (op) {
        case Operator::Delete: {
            s.capture();
            s.clip_set_text(helper::to_utf8(region_text(s.lines, region)));
            region_remove(s.lines, region);
            if (rows) {
                // The row is clamped after the removal because the text may now be shorter:
                // deleting rows 3 and 4 of five leaves three, and the cursor goes to row 2.
                const std::size_t row = std::min(region.first, s.lines.size() - 1);
                s.cursor = {row, first_non_blank(s.lines, row)};
            } else {
                const std::size_t row = std::min(region.start.row, s.lines.size() - 1);
                // Deleting up to the row's end leaves the start column one past the text: "abc"
                // without its last character puts the cursor on column 1, not 2.
                s.cursor = {row, std::min(region.start.col, s.lines.last_col(row))};
            }
            break;
        }
        case Operator::Change: {
            s.capture();
            s.clip_set_text(helper::to_utf8(region_text(s.lines, region)));
            if (rows) {
                const std::size_t first = std::min(region.first, s.lines.size() - 1);
                const std::size_t last = std::min(region.last, s.lines.size() - 1);
                // Changing whole rows keeps the first row and its indentation: "    foo" and "bar"
                // become one row of four spaces with the cursor at column 4. The indentation is
                // copied before the row is overwritten.
                const std::size_t lead = first_non_blank_or_end(s.lines, first);
                Line kept = s.lines[first].substr(0, lead);
                if (last > first) s.lines.remove(first + 1, last - first);
                s.lines.edit(first) = std::move(kept);
                s.cursor = {first, lead};
            } else {
                region_remove(s.lines, region);
                // The column is not pulled back to the last character as in Delete, since Insert
                // mode may stand at the row's end.
                s.cursor = region.start;
            }
            enter_insert(s);
            break;
        }
        case Operator::Yank:
            s.clip_set_text(helper::to_utf8(region_text(s.lines, region)));
            if (rows)
                s.cursor = {std::min(region.first, c0.row), c0.col};
            else
                s.cursor = region.start;
            break;
        case Operator::Indent:
        case Operator::Outdent:
            // No capture here: shift takes its own snapshot.
            shift(s, region, count, op == Operator::Indent);
            break;
        case Operator::ToggleCase:
        case Operator::Lowercase:
        case Operator::Uppercase: {
            s.capture();
            if (op == Operator::ToggleCase)
                region_map(s.lines, region, toggle_case);
            else if (op == Operator::Lowercase)
                region_map(s.lines, region, [](char32_t c) { return helper::lower_one(c).value_or(c); });
            else
                region_map(s.lines, region, [](char32_t c) { return helper::upper_one(c).value_or(c); });
            if (!rows)
                s.cursor = region.start;
            else if (c0.row >= region.first && c0.row <= region.last)
                s.cursor = c0;
            else
                s.cursor = {region.first, 0};
            break;
        }
    }
}

namespace {

// The region from the cursor to a motion's target, as an operator takes it; none when there is nothing
// to act on.
std::optional<Region> motion_region(const EditorState& s, Position cur, const Motion& m, Operator op,
                                    std::optional<std::size_t> count) {
    const Lines& lines = s.lines;
    if (op == Operator::Change && m.key == motion::MotionKey::WordForward) {
        // Changing forward by words from a non-blank character goes to a word's end instead of the
        // next word's start, so the blanks after the word stay. On a blank the plain motion
        // applies.
        if (auto ch = lines.at(cur); ch && !helper::is_blank(*ch)) {
            Walk w{lines, cur};
            w.end_word(count_of(count), m.flag, true);
            return Region::chars(cur, {w.pos.row, std::min(w.pos.col + 1, lines.len(w.pos.row))});
        }
    }
    auto t = motion::target(m, s, count, true);
    if (!t) return std::nullopt;
    // The target may lie before the cursor, so the two are put in order first.
    const Position start = std::min(cur, t->pos), end = std::max(cur, t->pos);
    switch (t->kind) {
        case MotionKind::Inclusive:
            // Region ends are exclusive, so one column is added to cover the target character; the
            // minimum keeps an empty row at column 0.
            return Region::chars(start, {end.row, std::min(end.col + 1, lines.len(end.row))});
        case MotionKind::LineWise:
            return Region::lines(start.row, end.row);
        case MotionKind::Exclusive:
            if (t->pos == cur) return std::nullopt;
            if (end.col != 0 || start.row == end.row) return Region::chars(start, end);
            // The end at column 0 of a later row: whole rows when nothing but blanks stands before the
            // start, else up to the end of the row before.
            if (first_non_blank_or_end(lines, start.row) >= start.col)
                return Region::lines(start.row, end.row - 1);
            return Region::chars(start, {end.row - 1, lines.len(end.row - 1)});
    }
    return std::nullopt;
}

}  // namespace

void Operate::execute(EditorState& s) {
    const bool motion_target = target.kind == OpTarget::Kind::Motion;
    // The find is remembered before the target is resolved, so it is kept even when the character
    // is not found or the text is empty.
    if (motion_target && target.motion.is_find() && target.motion.ch != no_char)
        s.last_find = state::LastFind{target.motion.ch, target.motion.forward, target.motion.till};
    std::optional<Region> region;
    if (!s.lines.empty()) {
        const Position cur = clamped(s);
        switch (target.kind) {
            case OpTarget::Kind::Motion:
                region = motion_region(s, cur, target.motion, op, count);
                break;
            case OpTarget::Kind::Object:
                region = object::region(target.object, s, count);
                break;
            case OpTarget::Kind::Line:
                // The count is capped before it is added, so a huge one cannot overflow: row 7 of
                // ten with a count of 5 gives rows 7 to 9.
                region = Region::lines(
                    cur.row,
                    std::min(cur.row + std::min(count_of(count) - 1, s.lines.size()), s.lines.size() - 1));
                break;
        }
    }
    // An empty region would still overwrite the clipboard and take a snapshot, so it ends here.
    // Change goes on, because inside an empty pair of brackets it must still start inserting.
    if (region && region->kind == Region::Kind::Chars && region->start == region->end &&
        op != Operator::Change)
        return;
    if (region) {
        // The count was already used to find the region; passing it on would shift the rows that
        // many times as well.
        apply(s, op, *region, 1);
        return;
    }
    // c with l starts inserting even where there is nothing to change: an empty row, a row's end.
    if (op == Operator::Change && motion_target && target.motion.key == motion::MotionKey::Right) {
        s.capture();
        enter_insert(s);
    }
}

}  // namespace tevrol::actions::vim::operators
