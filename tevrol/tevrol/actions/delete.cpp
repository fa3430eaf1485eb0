// Removing characters, words, lines and the selection; replacing a character; joining lines.
#include <algorithm>

#include "tevrol/actions/edit.hpp"
#include "tevrol/actions/motion.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

using motion::CharacterClass;

namespace edit {

// Line feeds stand only between rows: "a" and "b" give "a\nb", and a single row gets none.
std::string joined(const std::vector<Line>& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out.push_back('\n');
        out += helper::to_utf8(rows[i]);
    }
    return out;
}

void yank(EditorState& s, std::u32string_view text) {
    s.clip->set_text(helper::to_utf8(text));
}

void delete_selection(EditorState& s) {
    if (!s.selection) return;
    // Works on a copy, since the state's own selection is cleared before the range and the
    // extraction need it.
    state::Selection sel = *s.selection;
    s.selection.reset();
    s.capture();
    auto [a, b] = sel.range(s.lines);
    (void)b;
    s.cursor = sel.line_mode ? Position{a.row, 0} : a;
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
    auto removed = sel.extract_from(s.lines);
    s.clip->set_text(joined(removed));
}

// Each yank replaces the one before, so after several repetitions the clipboard holds only the
// last piece removed. Nothing is yanked for a repetition spent on an empty row.
void delete_word_forward(EditorState& s, std::size_t count, bool big, bool to_end) {
    if (s.lines.empty()) return;
    s.capture();
    for (std::size_t rep = 0; rep < std::min(count, max_count); ++rep) {
        Position& cur = s.cursor;
        if (cur.row >= s.lines.size()) return;
        // On an empty row a repetition pulls the next row up instead of deleting a word; on an
        // empty last row it does nothing.
        if (s.lines.len(cur.row) == 0) {
            if (cur.row + 1 < s.lines.size()) s.lines.join(cur.row);
            continue;
        }
        Line& l = s.lines.edit(cur.row);
        // The row is not empty here, so size - 1 cannot wrap, and the clamp makes the index on the
        // next line valid.
        cur.col = std::min(cur.col, l.size() - 1);
        const CharacterClass start = motion::class_of(l[cur.col]);
        std::size_t run_end = cur.col;
        while (run_end + 1 < l.size() && motion::same_kind(motion::class_of(l[run_end + 1]), start, big))
            ++run_end;
        std::size_t end = run_end + 1;
        // Takes the whitespace after the run only if something follows it in the row. In "foo bar"
        // from column 0 the run ends at 3 and q reaches 4, so "foo " goes; with `to_end` only
        // "foo" goes. In "foo  " the trailing spaces stay.
        if (!to_end && end + 1 < l.size() && helper::is_ascii_whitespace(l[end])) {
            std::size_t q = end;
            while (q < l.size() && helper::is_ascii_whitespace(l[q])) ++q;
            if (q < l.size()) end = q;
        }
        // The yank must come before the erase, as the view reads the row's own characters.
        yank(s, std::u32string_view(l).substr(cur.col, end - cur.col));
        l.erase(cur.col, end - cur.col);
        cur.col = std::min(cur.col, l.empty() ? 0 : l.size() - 1);
    }
}

}  // namespace edit

namespace {

// The search starts one past the cursor, so a match under the cursor does not count, and it stays
// within the row.
std::optional<std::size_t> find_after(const EditorState& s, char32_t ch) {
    const Line* l = s.lines.get(s.cursor.row);
    if (!l || ch == no_char) return std::nullopt;
    for (std::size_t i = s.cursor.col + 1; i < l->size(); ++i)
        if ((*l)[i] == ch) return i;
    return std::nullopt;
}

// Removes from the cursor up to `end` (exclusive) on the cursor's row, yanks it and clamps the column.
void delete_to(EditorState& s, std::size_t end) {
    // Relies on `end` coming from find_after, which puts it past the cursor and within the row;
    // otherwise the substr and the length subtraction below would be out of range.
    s.capture();
    Line& l = s.lines.edit(s.cursor.row);
    edit::yank(s, std::u32string_view(l).substr(s.cursor.col, end - s.cursor.col));
    l.erase(s.cursor.col, end - s.cursor.col);
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
}

}  // namespace

// Stays within the row and yanks nothing. The clamp after each removal lets a large count eat
// leftwards once the end is reached: "abc" at column 1 with count 3 loses b, then c, then a.
void RemoveChar::execute(EditorState& s) {
    s.capture();
    if (s.cursor.row >= s.lines.size()) return;
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
    for (std::size_t rep = 0; rep < std::min(count, max_count); ++rep) {
        const std::size_t n = s.lines.len(s.cursor.row);
        if (s.cursor.col >= n) break;
        // The two numbers are the characters before and after the removed one: in a row of 5 at
        // column 1 they are 1 and 3.
        Line& l = s.lines.edit(s.cursor.row, s.cursor.col, n - s.cursor.col - 1);
        l.erase(s.cursor.col, 1);
        s.cursor.col = std::min(s.cursor.col, l.empty() ? 0 : l.size() - 1);
    }
}

// Deletes to the left of the cursor, and at column 0 joins the row onto the one above.
void DeleteChar::execute(EditorState& s) {
    s.capture();
    for (std::size_t rep = 0; rep < std::min(count, max_count); ++rep) {
        Position& cur = s.cursor;
        if (cur.row >= s.lines.size()) break;
        // Nothing lies to the left at the start of the text. An empty first row counts as that
        // too, whatever column the cursor still holds.
        if (cur.row == 0 && (cur.col == 0 || s.lines.len(0) == 0)) break;
        cur.col = std::min(cur.col, s.lines.len(cur.row));
        if (cur.col > 0) {
            s.lines.edit(cur.row, cur.col - 1, s.lines.len(cur.row) - cur.col).erase(cur.col - 1, 1);
            --cur.col;
        } else {
            // The length of the row above is read before the join, because it marks the seam: "ab"
            // and "cd" leave the cursor at column 2, between b and c.
            cur = {cur.row - 1, s.lines.len(cur.row - 1)};
            s.lines.join(cur.row);
        }
    }
}

// The cursor stays put while text moves towards it. Once the column equals the row's length, a
// repetition joins the next row: "ab" above "cd" at column 1 with count 2 loses the b and becomes
// "acd".
void DeleteCharForward::execute(EditorState& s) {
    s.capture();
    if (s.cursor.row >= s.lines.size()) return;
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
    for (std::size_t rep = 0; rep < std::min(count, max_count); ++rep) {
        if (const std::size_t n = s.lines.len(s.cursor.row); s.cursor.col < n)
            s.lines.edit(s.cursor.row, s.cursor.col, n - s.cursor.col - 1).erase(s.cursor.col, 1);
        else if (s.cursor.row + 1 < s.lines.size())
            s.lines.join(s.cursor.row);
        else
            break;
    }
}

// The row index stays while the rows below move up, so the loop ends early when the last row is
// gone. Each pass overwrites the clipboard, which ends up with the last removed row only, led by
// the line feed that paste reads as line-wise.
void DeleteLine::execute(EditorState& s) {
    s.capture();
    for (std::size_t rep = 0; rep < std::min(count, max_count) && s.cursor.row < s.lines.size(); ++rep) {
        auto removed = s.lines.remove(s.cursor.row, 1);
        std::string text(1, '\n');
        text += helper::to_utf8(removed.front());
        s.clip->set_text(std::move(text));
    }
    s.cursor.col = 0;
    // Removing the last rows can leave the cursor past the end, so it moves to the new last row,
    // or to row 0 when no rows are left.
    s.cursor.row = s.lines.empty() ? 0 : std::min(s.cursor.row, s.lines.size() - 1);
}

void DeleteToFirstCharOfLine::execute(EditorState& s) {
    s.capture();
    if (s.cursor.row >= s.lines.size()) return;
    const Line& l = s.lines[s.cursor.row];
    std::size_t first = 0;
    while (first < l.size() && helper::is_white_space(l[first])) ++first;
    // Past the indentation, deletion goes back to the first non-blank; within it or right at its
    // end, back to column 0. In "  abc" column 4 removes "ab" and lands on 2, and a second run
    // from there removes the two spaces.
    std::size_t start = s.cursor.col <= first ? 0 : first;
    if (s.cursor.col <= l.size() && s.cursor.col > start) {
        Line& e = s.lines.edit(s.cursor.row);
        edit::yank(s, std::u32string_view(e).substr(start, s.cursor.col - start));
        e.erase(start, s.cursor.col - start);
    }
    s.cursor.col = start;
}

// With nothing to the right of the cursor it returns before the snapshot and leaves the clipboard
// alone.
void DeleteToEndOfLine::execute(EditorState& s) {
    if (s.cursor.row >= s.lines.size() || s.cursor.col >= s.lines.len(s.cursor.row)) return;
    s.capture();
    Line& l = s.lines.edit(s.cursor.row);
    edit::yank(s, std::u32string_view(l).substr(s.cursor.col));
    l.erase(s.cursor.col);
    // The cursor now stands just past the remaining text, so outside Insert mode it steps back
    // onto the last character.
    if (s.mode != state::EditorMode::Insert && s.cursor.col > 0) --s.cursor.col;
}

void DeleteWordForward::execute(EditorState& s) {
    edit::delete_word_forward(s, count, false, false);
}
void DeleteBigWordForward::execute(EditorState& s) {
    edit::delete_word_forward(s, count, true, false);
}
void DeleteWordEnd::execute(EditorState& s) {
    edit::delete_word_forward(s, count, false, true);
}
void DeleteBigWordEnd::execute(EditorState& s) {
    edit::delete_word_forward(s, count, true, true);
}

// A repetition at column 0 only joins the row onto the one above and yanks nothing. In "foo bar"
// from column 7 the first repetition removes "bar" and the second "foo ", which is then the only
// text in the clipboard.
void DeleteWordBackward::execute(EditorState& s) {
    if (s.lines.empty()) return;
    s.capture();
    for (std::size_t rep = 0; rep < std::min(count, max_count); ++rep) {
        Position& cur = s.cursor;
        if (cur.row >= s.lines.size()) break;
        if (cur.row == 0 && cur.col == 0) break;
        if (cur.col == 0) {
            cur = {cur.row - 1, s.lines.len(cur.row - 1)};
            s.lines.join(cur.row);
            continue;
        }
        std::size_t target = motion::word_backward_target(s.lines[cur.row], cur.col);
        // The column can lie beyond a shorter row, so the end is limited to the row's length. On
        // an empty row both ends are 0 and only the column is reset.
        std::size_t end = std::min(cur.col, s.lines.len(cur.row));
        if (end > target) {
            Line& l = s.lines.edit(cur.row);
            edit::yank(s, std::u32string_view(l).substr(target, end - target));
            l.erase(target, end - target);
        }
        cur.col = target;
    }
}

// The + 1 takes the found character too: in "abcd" from column 0, finding c removes "abc", while
// DeleteTillForward removes "ab".
void DeleteFindForward::execute(EditorState& s) {
    if (auto i = find_after(s, ch)) delete_to(s, *i + 1);
}

void DeleteTillForward::execute(EditorState& s) {
    if (auto i = find_after(s, ch)) delete_to(s, *i);
}

void DeleteSelection::execute(EditorState& s) {
    edit::delete_selection(s);
}

void JoinLineWithLineBelow::execute(EditorState& s) {
    if (s.cursor.row + 1 >= s.lines.size()) return;
    s.capture();
    s.lines.join(s.cursor.row);
}

void ReplaceChar::execute(EditorState& s) {
    // A position without a character is refused here, which keeps the index below within the row.
    if (ch == no_char || !s.lines.at(s.cursor)) return;
    s.capture();
    s.lines.edit(s.cursor.row)[s.cursor.col] = ch;
}

// Changes: the deletion, then Insert mode set directly (no snapshot of its own, no captured insert).

void ChangeWordEnd::execute(EditorState& s) {
    DeleteWordEnd{count}.execute(s);
    s.mode = state::EditorMode::Insert;
}

void ChangeBigWordEnd::execute(EditorState& s) {
    DeleteBigWordEnd{count}.execute(s);
    s.mode = state::EditorMode::Insert;
}

void ChangeFindForward::execute(EditorState& s) {
    // Checked before the deletion so that a character not found leaves the mode as it was; the
    // deletion itself does not report a miss.
    if (!find_after(s, ch)) return;
    DeleteFindForward{ch}.execute(s);
    s.mode = state::EditorMode::Insert;
}

void ChangeTillForward::execute(EditorState& s) {
    if (!find_after(s, ch)) return;
    DeleteTillForward{ch}.execute(s);
    s.mode = state::EditorMode::Insert;
}

void ChangeSelection::execute(EditorState& s) {
    edit::delete_selection(s);
}

}  // namespace tevrol::actions
