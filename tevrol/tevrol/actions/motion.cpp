/*
 * Moves the cursor by characters, words, rows, pages, paragraphs and brackets, without changing
 * the text. A motion works out a new position from the lines, the count and, for pages, the view,
 * writes it to the state's cursor and then lets follow_cursor stretch a Visual selection to it.
 * That call has to come last, because it reads the final cursor. Vertical motions mostly leave the
 * column alone, so it may lie beyond a shorter row, and the horizontal ones clamp it before they
 * index a row. The classification, limit and word-start helpers also serve the deleting and
 * pasting actions.
 */
#include "tevrol/actions/motion.hpp"

#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

namespace motion {

// Below 0x80 only letters, digits and the underscore are Word; above it the Unicode tests decide.
// Whitespace here is wider than the ASCII whitespace the word motions skip, so a run of other
// spaces, such as U+3000, is stepped over as a run of its own.
CharacterClass class_of(char32_t c) {
    if ((c < 0x80 &&
         ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_')) ||
        (c >= 0x80 && (helper::is_alphabetic(c) || helper::is_numeric(c))))
        return CharacterClass::Word;
    if (helper::is_white_space(c)) return CharacterClass::Whitespace;
    return CharacterClass::Punctuation;
}

CharacterClass class_at(const Lines& lines, Position p) {
    auto c = lines.at(p);
    return c ? class_of(*c) : CharacterClass::None;
}

// The largest column the cursor may take: in a row of three characters 2 in Normal mode, where it
// sits on a character, and 3 in other modes, where it may stand behind the last one.
std::size_t line_end_limit(const Lines& lines, std::size_t row, state::EditorMode mode) {
    return mode == state::EditorMode::Normal ? lines.last_col(row) : lines.len(row);
}

// Does nothing outside Visual mode or without a selection. Charwise, only the end moves, so it may
// come before the start; line-wise, both ends are rebuilt in order.
void follow_cursor(state::EditorState& s) {
    if (s.mode != state::EditorMode::Visual || !s.selection) return;
    auto& sel = *s.selection;
    if (sel.line_mode) {
        // The anchor holds the row where the selection began, as `start` is overwritten on each
        // call. With anchor row 5 and the cursor on row 3 the selection covers rows 3 to 5, and
        // moving on to row 7 makes it 5 to 7.
        std::size_t a = sel.anchor ? sel.anchor->row : sel.start.row;
        std::size_t r = s.cursor.row;
        std::size_t hi = std::max(a, r);
        sel.start = {std::min(a, r), 0};
        sel.end = {hi, s.lines.last_col(hi)};
    } else {
        sel.end = s.cursor;
    }
}

// The column where the word left of `col` begins: whitespace is skipped first, then the run of one
// class is followed to its start. "foo bar" gives 4 from column 7 and 0 from column 4. A `col`
// beyond the row counts as its end.
std::size_t word_backward_target(const Line& line, std::size_t col) {
    if (line.empty() || col == 0) return 0;
    std::size_t p = std::min(col - 1, line.size() - 1);
    while (p > 0 && helper::is_ascii_whitespace(line[p])) --p;
    const CharacterClass cls = class_of(line[p]);
    while (true) {
        if (p == 0) return 0;
        if (p - 1 == 0) return 0;  // reaching column 0 ends the walk there, whatever is at column 0
        if (class_of(line[p - 1]) != cls) return p;
        --p;
    }
}

}  // namespace motion

using motion::CharacterClass;
using motion::class_of;
using motion::follow_cursor;

namespace {

std::size_t capped(std::size_t count) {
    return std::min(count, max_count);
}

std::size_t limit(const EditorState& s, std::size_t row) {
    return motion::line_end_limit(s.lines, row, s.mode);
}

// The row the word motions work on: the cursor row, clamped to the last row.
void clamp_row(EditorState& s) {
    // Needs at least one row, since size - 1 would wrap; the word motions return on empty text
    // before they call it.
    s.cursor.row = std::min(s.cursor.row, s.lines.size() - 1);
}

// Finds `ch` on the cursor's row after the cursor.
std::optional<std::size_t> motion_find_after(const EditorState& s, char32_t ch) {
    const Line* l = s.lines.get(s.cursor.row);
    if (!l || ch == no_char) return std::nullopt;
    for (std::size_t i = s.cursor.col + 1; i < l->size(); ++i)
        if ((*l)[i] == ch) return i;
    return std::nullopt;
}

}  // namespace

void MoveForward::execute(EditorState& s) {
    if (s.cursor.row < s.lines.size()) {
        std::size_t lim = limit(s, s.cursor.row);
        // A column already at or past the limit is left as it is, not pulled back.
        if (s.cursor.col < lim) s.cursor.col = std::min(s.cursor.col + capped(count), lim);
    }
    follow_cursor(s);
}

void MoveBackward::execute(EditorState& s) {
    if (s.cursor.row >= s.lines.size()) {
        s.cursor.col = 0;
    } else {
        std::size_t lim = limit(s, s.cursor.row);
        for (std::size_t i = 0; i < capped(count) && s.cursor.col > 0; ++i) {
            // A column beyond the row is first brought to its limit, then moved: column 9 on "abc"
            // in Normal mode goes to 2 and ends at 1.
            std::size_t c = std::min(s.cursor.col, lim);
            s.cursor.col = c == 0 ? 0 : c - 1;
        }
    }
    follow_cursor(s);
}

void MoveUp::execute(EditorState& s) {
    // The subtraction is limited by the row itself, so it stops at row 0 and cannot wrap.
    s.cursor.row -= std::min(capped(count), s.cursor.row);
    follow_cursor(s);
}

void MoveDown::execute(EditorState& s) {
    if (!s.lines.empty() && s.cursor.row < s.lines.size() - 1)
        s.cursor.row += std::min(capped(count), s.lines.size() - 1 - s.cursor.row);
    follow_cursor(s);
}

void MoveWordForward::execute(EditorState& s) {
    if (s.lines.empty()) return;
    clamp_row(s);
    s.cursor.col = std::min(s.cursor.col, limit(s, s.cursor.row));
    const std::size_t n = s.lines.size();
    for (std::size_t rep = 0; rep < capped(count); ++rep) {
        Position& cur = s.cursor;
        // On the last character, or on an empty row, a repetition just goes to the start of the
        // next row, even if whitespace stands there.
        if (cur.col >= s.lines.last_col(cur.row)) {
            if (cur.row + 1 >= n) break;
            cur = {cur.row + 1, 0};
            continue;
        }
        const CharacterClass start = class_of(s.lines[cur.row][cur.col]);
        // The walk uses its own position, so the cursor stays where it was unless a stop is found.
        Position p = cur;
        bool ended = false;
        while (!ended) {
            // The next position in reading order; an empty line is one position without a character.
            if (p.col + 1 < s.lines.len(p.row)) {
                ++p.col;
            } else if (p.row + 1 < n) {
                p = {p.row + 1, 0};
            } else {
                break;
            }
            const Line& l = s.lines[p.row];
            if (l.empty()) {
                cur = p;
                ended = true;
            } else if (class_of(l[p.col]) != start) {
                cur = p;
                // Whitespace is skipped up to the next word in the row: "ab cd" from column 0
                // stops at 2 and moves on to 3. If only whitespace follows, the cursor stays at
                // its start.
                if (helper::is_ascii_whitespace(l[p.col])) {
                    std::size_t q = p.col;
                    while (q < l.size() && helper::is_ascii_whitespace(l[q])) ++q;
                    if (q < l.size()) cur.col = q;
                }
                ended = true;
            }
        }
        // The walk ran out of text: the cursor goes to the end of the row it started from, and the
        // remaining repetitions are dropped.
        if (!ended) {
            cur.col = limit(s, cur.row);
            break;
        }
    }
    follow_cursor(s);
}

void MoveWordForwardToEndOfWord::execute(EditorState& s) {
    if (s.lines.empty()) return;
    clamp_row(s);
    s.cursor.col = std::min(s.cursor.col, limit(s, s.cursor.row));
    const std::size_t n = s.lines.size();
    for (std::size_t rep = 0; rep < capped(count); ++rep) {
        // Starts one past the cursor, so a cursor already on a word's end goes on to the next
        // word: "ab cd" from column 1 starts at 2, skips the space and ends at 4.
        Position st;
        if (s.cursor.col + 1 < s.lines.len(s.cursor.row))
            st = {s.cursor.row, s.cursor.col + 1};
        else if (s.cursor.row + 1 < n)
            st = {s.cursor.row + 1, 0};
        else
            break;
        while (s.lines.len(st.row) == 0 && st.row + 1 < n) st = {st.row + 1, 0};
        const Line& l = s.lines[st.row];
        if (st.col < l.size() && helper::is_ascii_whitespace(l[st.col])) {
            std::size_t q = st.col;
            while (q < l.size() && helper::is_ascii_whitespace(l[q])) ++q;
            // When the rest of the row is whitespace, the start stays there and the loop below
            // runs to the last of it.
            if (q < l.size()) st.col = q;
        }
        if (st.col >= l.size()) break;  // an empty last line: no character, no move
        const CharacterClass cls = class_of(l[st.col]);
        std::size_t c = st.col;
        while (c + 1 < l.size() && class_of(l[c + 1]) == cls) ++c;
        s.cursor = {st.row, c};
    }
    follow_cursor(s);
}

void MoveWordBackward::execute(EditorState& s) {
    if (s.lines.empty()) return;
    clamp_row(s);
    s.cursor.col = std::min(s.cursor.col, limit(s, s.cursor.row));
    for (std::size_t rep = 0; rep < capped(count); ++rep) {
        Position& cur = s.cursor;
        if (cur.row == 0 && cur.col == 0) break;
        // Going up from column 0 uses one repetition and lands on the last character of the row
        // above, not on a word start.
        if (cur.col == 0) {
            cur = {cur.row - 1, s.lines.last_col(cur.row - 1)};
            continue;
        }
        cur.col = motion::word_backward_target(s.lines[cur.row], cur.col);
    }
    follow_cursor(s);
}

void MoveToStartOfLine::execute(EditorState& s) {
    s.cursor.col = 0;
    follow_cursor(s);
}

void MoveToFirst::execute(EditorState& s) {
    const Line* l = s.lines.get(s.cursor.row);
    std::size_t c = 0;
    if (l) {
        while (c < l->size() && helper::is_ascii_whitespace((*l)[c])) ++c;
        // A row of nothing but whitespace has no first character to go to, so the cursor goes to
        // column 0.
        if (c == l->size()) c = 0;
    }
    s.cursor.col = c;
    follow_cursor(s);
}

void MoveToEndOfLine::execute(EditorState& s) {
    s.cursor.col = limit(s, s.cursor.row);
    follow_cursor(s);
}

void MoveToFirstRow::execute(EditorState& s) {
    s.cursor.row = 0;
    follow_cursor(s);
}

void MoveToLastRow::execute(EditorState& s) {
    s.cursor.row = s.lines.empty() ? 0 : s.lines.size() - 1;
    follow_cursor(s);
}

void MoveToMatchinBracket::execute(EditorState& s) {
    // A cursor standing behind the last character uses that character as its bracket. Without a
    // match the cursor stays.
    std::size_t col = std::min(s.cursor.col, s.lines.last_col(s.cursor.row));
    if (auto p = helper::find_matching_bracket(s.lines, s.cursor.row, col)) s.cursor = *p;
    follow_cursor(s);
}

void MoveHalfPageDown::execute(EditorState& s) {
    // Half the height rounds down, so 25 rows shown move by 12. The view's top row is not changed
    // here.
    if (!s.lines.empty()) s.cursor.row = std::min(s.cursor.row + s.view.lines_shown / 2, s.lines.size() - 1);
    follow_cursor(s);
}

void MoveHalfPageUp::execute(EditorState& s) {
    s.cursor.row -= std::min(s.view.lines_shown / 2, s.cursor.row);
    follow_cursor(s);
}

void MovePageDown::execute(EditorState& s) {
    if (!s.lines.empty()) {
        const std::size_t n = s.lines.size(), h = s.view.lines_shown, t = s.view.top_row;
        // m is the last top row that still fills the view. With 100 rows and 30 shown it is 70:
        // from top 60 the view goes to 70 and the cursor with it, and only a further page down
        // takes the cursor to row 99.
        const std::size_t m = n > h ? n - h : 0;
        const std::size_t t2 = std::min(t + h, m);
        s.view.top_row = t2;
        s.cursor.row = t == m ? n - 1 : t2;
    }
    follow_cursor(s);
}

void MovePageUp::execute(EditorState& s) {
    if (!s.lines.empty()) {
        const std::size_t n = s.lines.size(), h = s.view.lines_shown, t = s.view.top_row;
        const std::size_t t2 = t - std::min(h, t);
        s.view.top_row = t2;
        // The cursor goes to the bottom of the new page: 30 rows shown from top 50 give top 20 and
        // cursor row 49. Already at the top, it goes to row 0.
        s.cursor.row = t == 0 ? 0 : std::min(t2 + (h > 0 ? h - 1 : 0), n - 1);
    }
    follow_cursor(s);
}

void MoveParagraphForward::execute(EditorState& s) {
    if (!s.lines.empty() && s.cursor.row < s.lines.size()) {
        const std::size_t last = s.lines.size() - 1;
        std::size_t r = s.cursor.row;
        // Empty rows are passed first, then the text, so the cursor ends on the empty row after
        // the paragraph, or on the last row at its last column.
        if (r < last) {
            while (r < last && s.lines.len(r) == 0) ++r;
            while (r < last && s.lines.len(r) != 0) ++r;
        }
        s.cursor.row = r;
        s.cursor.col = r == last ? s.lines.last_col(last) : 0;
    }
    follow_cursor(s);
}

void MoveParagraphBackward::execute(EditorState& s) {
    if (!s.lines.empty()) {
        // The mirror of the forward motion: it ends on the empty row above the paragraph, or on
        // row 0.
        std::size_t r = std::min(s.cursor.row, s.lines.size() - 1);
        while (r > 0 && s.lines.len(r) == 0) --r;
        while (r > 0 && s.lines.len(r) != 0) --r;
        s.cursor.row = r;
    }
    s.cursor.col = 0;
    follow_cursor(s);
}

void FindForward::execute(EditorState& s) {
    if (auto i = motion_find_after(s, ch)) s.cursor.col = *i;
    follow_cursor(s);
}

void TillForward::execute(EditorState& s) {
    // The match is after the cursor, so subtracting 1 cannot wrap; a match right beside the cursor
    // leaves it in place.
    if (auto i = motion_find_after(s, ch)) s.cursor.col = *i - 1;
    follow_cursor(s);
}

}  // namespace tevrol::actions

namespace tevrol::helper {

// Scans away from the bracket, forwards for an opening one and backwards for a closing one, across
// rows. Only brackets of its own kind count, so "(]" followed by ")" still matches. There is no
// result for another character or when the text ends first.
std::optional<Position> find_matching_bracket(const Lines& lines, std::size_t row, std::size_t col) {
    auto c = lines.at({row, col});
    if (!c) return std::nullopt;
    char32_t partner;
    bool forward;
    switch (*c) {
        case U'(':
            partner = U')';
            forward = true;
            break;
        case U'[':
            partner = U']';
            forward = true;
            break;
        case U'{':
            partner = U'}';
            forward = true;
            break;
        case U')':
            partner = U'(';
            forward = false;
            break;
        case U']':
            partner = U'[';
            forward = false;
            break;
        case U'}':
            partner = U'{';
            forward = false;
            break;
        default:
            return std::nullopt;
    }
    const char32_t self = *c;
    // Counts nested pairs still open. In "(a(b)c)" from column 0 the bracket at 2 raises it to 1,
    // the one at 4 lowers it to 0, and the one at 6 is the match.
    std::size_t depth = 0;
    Position p{row, col};
    while (true) {
        if (forward) {
            if (p.col + 1 < lines.len(p.row)) {
                ++p.col;
            } else {
                // Empty rows are skipped because they have no character, which keeps the index
                // into the row below valid.
                do {
                    if (p.row + 1 >= lines.size()) return std::nullopt;
                    ++p.row;
                } while (lines.len(p.row) == 0);
                p.col = 0;
            }
        } else {
            if (p.col > 0) {
                --p.col;
            } else {
                do {
                    if (p.row == 0) return std::nullopt;
                    --p.row;
                } while (lines.len(p.row) == 0);
                p.col = lines.len(p.row) - 1;
            }
        }
        char32_t ch = lines[p.row][p.col];
        if (ch == self) {
            ++depth;
        } else if (ch == partner) {
            if (depth == 0) return p;
            --depth;
        }
    }
}

}  // namespace tevrol::helper
