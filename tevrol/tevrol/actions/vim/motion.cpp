/*
 * Works out where a vim motion leads from the cursor and moves the cursor there. `target` only
 * reads the state: it clamps the cursor, settles the count and picks the rule for the key, giving
 * a position with the way an operator should take the stretch, or none when the motion fails.
 * `Move::execute` applies that position, and it also records the last character find, which a
 * later repeat reads back through `target`. The column kept for screen-line motions passes between
 * the two in the same way, through the editor state.
 */
#include "tevrol/actions/vim/motion.hpp"

#include <algorithm>

#include "tevrol/actions/motion.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/count.hpp"
#include "tevrol/actions/vim/rows.hpp"
#include "tevrol/actions/vim/screen.hpp"
#include "tevrol/actions/vim/walk.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions::vim::motion {

using state::EditorState;

// Counts down once per hit, so the column returned is that of the count-th match. In "a.b.c" from
// column 0, a forward search for "." with count 2 gives 3, or 2 for a till. A missing row,
// `no_char` or too few matches give none.
std::optional<std::size_t> find(const Lines& lines, std::size_t row, std::size_t col, char32_t ch,
                                bool forward, bool till, std::size_t count, bool repeat) {
    const Line* l = lines.get(row);
    if (!l || ch == no_char) return std::nullopt;
    count = std::clamp<std::size_t>(count, 1, max_count);
    if (forward) {
        // A till leaves the cursor just before its match, so a plain repeat would find that match
        // again. In "a.b.c" at column 0 the repeat starts at column 2, finds the dot at 3 and
        // lands on 2.
        std::size_t from = col + 1 + (repeat && till ? 1 : 0);
        for (std::size_t i = from; i < l->size(); ++i) {
            if ((*l)[i] == ch && --count == 0) return till ? i - 1 : i;
        }
        return std::nullopt;
    }
    // `end` is exclusive, so the backward search begins at the character before the cursor. A
    // repeated till gives up one more, the match it already stands beside; at column 0 it must
    // stop before the decrement wraps.
    std::size_t end = col;
    if (repeat && till) {
        if (end == 0) return std::nullopt;
        --end;
    }
    // Keeps the scan inside the row when `col` lies beyond its end.
    end = std::min(end, l->size());
    for (std::size_t i = end; i-- > 0;) {
        if ((*l)[i] == ch && --count == 0) return till ? i + 1 : i;
    }
    return std::nullopt;
}

namespace {

constexpr MotionKind Exclusive = MotionKind::Exclusive;
constexpr MotionKind Inclusive = MotionKind::Inclusive;
constexpr MotionKind LineWise = MotionKind::LineWise;

// Turns a motion that would stay put into no target at all, so the caller can tell that nothing
// moved. Keys that build their Target directly, such as LineStart, succeed even when already
// there.
std::optional<Target> moved(Position from, Position to, MotionKind kind) {
    if (from == to) return std::nullopt;
    return Target{to, kind};
}

Target on_row(const Lines& lines, std::size_t row, MotionKind kind) {
    return {{row, first_non_blank(lines, row)}, kind};
}

// Uses the first bracket at or after the cursor on its row. If that one has no partner the motion
// fails; later brackets on the row are not tried.
std::optional<Target> bracket_match(const Lines& lines, Position cur) {
    const Line& l = lines[cur.row];
    for (std::size_t i = cur.col; i < l.size(); ++i) {
        if (std::u32string_view(U"()[]{}").find(l[i]) == std::u32string_view::npos) continue;
        auto p = helper::find_matching_bracket(lines, cur.row, i);
        if (!p) return std::nullopt;
        return Target{*p, Inclusive};
    }
    return std::nullopt;
}

// Each count skips empty rows, then filled ones, and so stops on the empty row after a paragraph
// or on the last row. With rows "a", "b", "", "c" from row 0, count 1 gives row 2 and count 2
// gives row 3. The text must have at least one row, which `target` checks first.
std::optional<Target> paragraph_forward(const Lines& lines, Position cur, std::size_t c, bool op) {
    const std::size_t last = lines.size() - 1;
    std::size_t r = cur.row;
    for (std::size_t i = 0; i < c; ++i) {
        const std::size_t before = r;
        while (r < last && lines.len(r) == 0) ++r;
        while (r < last && lines.len(r) != 0) ++r;
        if (r == before) break;
    }
    // A filled last row has no empty row after it to stop on, so the motion goes to the end of its
    // text. An operator gets the position one past the last character, because an exclusive
    // stretch would otherwise leave that character out.
    if (r != last || lines.len(last) == 0) return moved(cur, {r, 0}, Exclusive);
    return moved(cur, {r, op ? lines.len(r) : lines.last_col(r)}, Exclusive);
}

// The mirror of the forward search, ending at column 0. On row 0 the loop does not run, but a
// cursor further right still moves to the row's start.
std::optional<Target> paragraph_backward(const Lines& lines, Position cur, std::size_t c) {
    std::size_t r = cur.row;
    for (std::size_t i = 0; i < c && r > 0; ++i) {
        const std::size_t before = r;
        while (r > 0 && lines.len(r) == 0) --r;
        while (r > 0 && lines.len(r) != 0) --r;
        if (r == before) break;
    }
    return moved(cur, {r, 0}, Exclusive);
}

}  // namespace

std::optional<Target> target(const Motion& m, const EditorState& s, std::optional<std::size_t> count,
                             bool for_operator) {
    const Lines& lines = s.lines;
    if (lines.empty()) return std::nullopt;
    const std::size_t last = lines.size() - 1;
    const std::size_t r = std::min(s.cursor.row, last);
    // The stored column may lie past the last character, so the motions below start from this
    // clamped one.
    const std::size_t k = std::min(s.cursor.col, lines.last_col(r));
    const Position cur{r, k};
    const std::size_t c = count_of(count);
    const screen::Wrap wrap = screen::Wrap::of(s);

    switch (m.key) {
        case MotionKey::Left:
            // Taking the smaller of the two keeps the unsigned subtraction from wrapping below 0.
            return moved(cur, {r, k - std::min(k, c)}, Exclusive);
        case MotionKey::Right: {
            // On the last character of "abc" an operator may go to column 3 and so take the "c"; a
            // plain move is limited to column 2 and yields no target.
            const std::size_t limit = for_operator ? lines.len(r) : lines.last_col(r);
            return moved(cur, {r, std::min(k + c, limit)}, Exclusive);
        }
        case MotionKey::Up:
            if (r == 0) return std::nullopt;
            // Passes on the stored column, not the clamped `k`, so crossing a shorter row does not
            // lose it. The target may therefore lie past that row's end.
            return Target{{r - std::min(r, c), s.cursor.col}, LineWise};
        case MotionKey::Down:
            if (r == last) return std::nullopt;
            return Target{{std::min(r + std::min(c, last), last), s.cursor.col}, LineWise};
        case MotionKey::ScreenUp:
        case MotionKey::ScreenDown: {
            // A remembered screen column wins over the cursor's present one, so a run of these
            // motions keeps aiming at the same column.
            const std::size_t x = s.screen_column.value_or(wrap.position(lines[r], k).second);
            auto p = screen::vertical(s, r, k, x, c, m.key == MotionKey::ScreenDown);
            if (!p) return std::nullopt;
            return Target{*p, Exclusive};
        }
        case MotionKey::LineStart:
            return Target{{r, 0}, Exclusive};
        case MotionKey::FirstNonBlank:
            return Target{{r, first_non_blank(lines, r)}, Exclusive};
        case MotionKey::FirstNonBlankDown:
            return on_row(lines, std::min(r + std::min(c - 1, last), last), LineWise);
        case MotionKey::LineEnd: {
            // Count 1 means the current row, so a count of 3 from row 4 goes to the end of row 6,
            // or of the last row if that comes sooner.
            const std::size_t row = std::min(r + std::min(c - 1, last), last);
            return Target{{row, lines.last_col(row)}, Inclusive};
        }
        case MotionKey::Column:
            return Target{{r, std::min(c - 1, lines.last_col(r))}, Exclusive};
        case MotionKey::ScreenLineStart:
        case MotionKey::ScreenLineEnd: {
            const bool end = m.key == MotionKey::ScreenLineEnd;
            const std::size_t sub = wrap.position(lines[r], k).first;
            const std::size_t col = wrap.col_at(lines[r], sub, end ? std::size_t(-1) / 4 : 0, false);
            return Target{{r, col}, end ? Inclusive : Exclusive};
        }
        case MotionKey::WordForward: {
            Walk w{lines, cur};
            w.fwd_word(c, m.flag, for_operator);
            // The walk may end past the row's last character. An operator keeps that position so
            // that its stretch can reach the end of the row; a plain move is pulled back onto a
            // character.
            if (!for_operator) w.pos.col = std::min(w.pos.col, lines.last_col(w.pos.row));
            return moved(cur, w.pos, Exclusive);
        }
        case MotionKey::WordEnd: {
            Walk w{lines, cur};
            w.end_word(c, m.flag, false);
            return moved(cur, w.pos, Inclusive);
        }
        case MotionKey::WordBackward: {
            Walk w{lines, cur};
            w.bck_word(c, m.flag);
            return moved(cur, w.pos, Exclusive);
        }
        case MotionKey::WordEndBackward: {
            Walk w{lines, cur};
            w.bckend_word(c, m.flag);
            w.pos.col = std::min(w.pos.col, lines.last_col(w.pos.row));
            return moved(cur, w.pos, Inclusive);
        }
        case MotionKey::FirstRow:
            return on_row(lines, count ? std::min(*count == 0 ? 0 : *count - 1, last) : 0, LineWise);
        case MotionKey::LastRow:
            // Tests `count` itself, because `c` is 1 when no count was given and would lead to the
            // first row. A given count is a row number from 1, with 0 taken as 1.
            return on_row(lines, count ? std::min(*count == 0 ? 0 : *count - 1, last) : last, LineWise);
        case MotionKey::Find: {
            auto col = find(lines, r, k, m.ch, m.forward, m.till, c, false);
            if (!col) return std::nullopt;
            return Target{{r, *col}, m.forward ? Inclusive : Exclusive};
        }
        case MotionKey::RepeatFind: {
            if (!s.last_find) return std::nullopt;
            // A set flag reverses the direction of the remembered find; a clear one keeps it.
            const bool forward = s.last_find->forward != m.flag;
            auto col = find(lines, r, k, s.last_find->ch, forward, s.last_find->till, c, true);
            if (!col) return std::nullopt;
            return Target{{r, *col}, forward ? Inclusive : Exclusive};
        }
        case MotionKey::MatchPair: {
            if (!count) return bracket_match(lines, cur);
            const std::size_t rows = lines.size();
            const std::size_t n = std::min<std::size_t>(*count, 100);
            const std::size_t product = rows * n;
            // With a count the key goes to that percentage of the rows, rounded up: 7 rows at 50
            // give (350 + 99) / 100 - 1 = 3, the fourth row. A product of 0 is handled apart,
            // since the subtraction would wrap.
            const std::size_t row = product == 0 ? 0 : std::min((product + 99) / 100 - 1, last);
            return on_row(lines, row, LineWise);
        }
        case MotionKey::ParagraphForward:
            return paragraph_forward(lines, cur, c, for_operator);
        case MotionKey::ParagraphBackward:
            return paragraph_backward(lines, cur, c);
        case MotionKey::ViewTop:
        case MotionKey::ViewMiddle:
        case MotionKey::ViewBottom: {
            const auto which = m.key == MotionKey::ViewTop      ? screen::Which::Top
                               : m.key == MotionKey::ViewMiddle ? screen::Which::Middle
                                                                : screen::Which::Bottom;
            auto row = screen::screen_line(s, which, c);
            if (!row) return std::nullopt;
            return on_row(lines, *row, LineWise);
        }
    }
    return std::nullopt;
}

void Move::execute(EditorState& s) {
    // Recorded before the search runs, so even a find without a match can be repeated later.
    if (motion.is_find() && motion.ch != no_char)
        s.last_find = state::LastFind{motion.ch, motion.forward, motion.till};
    // The wanted screen column has to be taken before the cursor moves, since a short screen line
    // may put the cursor further left.
    std::optional<std::size_t> keep_column;
    if (motion.key == MotionKey::ScreenDown || motion.key == MotionKey::ScreenUp) {
        keep_column = s.screen_column;
        if (!keep_column && !s.lines.empty()) {
            const std::size_t r = std::min(s.cursor.row, s.lines.size() - 1);
            const std::size_t k = std::min(s.cursor.col, s.lines.last_col(r));
            keep_column = screen::Wrap::of(s).position(s.lines[r], k).second;
        }
    }
    if (auto t = target(motion, s, count, false)) s.cursor = t->pos;
    // Written back even when there was no target, so the next screen-line motion still aims at
    // this column.
    if (keep_column) s.screen_column = keep_column;
    // Must come after the cursor is set, as the selection is drawn out to the new position.
    actions::motion::follow_cursor(s);
}

}  // namespace tevrol::actions::vim::motion
