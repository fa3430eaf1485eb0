// Selecting a line, a word or the text between two delimiters, and deleting or changing such a selection.
#include <algorithm>

#include "tevrol/actions/edit.hpp"
#include "tevrol/actions/motion.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

namespace {

// Grows a range from the cursor in both directions while the neighbour is of the same kind as the
// character under the cursor, so a cursor on blanks selects the run of blanks. It stays within one
// row. In "ab  cd" with the cursor at column 4 the selection is columns 4 to 5, both ends
// included. With no character under the cursor the selection is left as it was.
void select_word(EditorState& s, bool big) {
    auto c = s.lines.at(s.cursor);
    if (!c) return;
    const Line& l = s.lines[s.cursor.row];
    const auto cls = motion::class_of(*c);
    std::size_t a = s.cursor.col, b = s.cursor.col;
    while (a > 0 && motion::same_kind(motion::class_of(l[a - 1]), cls, big)) --a;
    while (b + 1 < l.size() && motion::same_kind(motion::class_of(l[b + 1]), cls, big)) ++b;
    s.selection = state::Selection{std::nullopt, {s.cursor.row, a}, {s.cursor.row, b}, false};
}

// Looks only at the cursor's row and does not count nesting: the nearest `open` to the left and
// the nearest `close` to the right win. In "(ab)" with the cursor at column 2 the result is
// columns 1 to 2.
void select_between(EditorState& s, char32_t open, char32_t close) {
    if (!s.lines.at(s.cursor)) return;
    const Line& l = s.lines[s.cursor.row];
    const std::size_t c = s.cursor.col;
    std::optional<std::size_t> start, end;
    // The test decrements before the body runs, so the scan covers the cursor's own column down to
    // 0 without the unsigned index wrapping.
    for (std::size_t i = c + 1; i-- > 0;) {
        if (l[i] == open) {
            start = i == c ? c : i + 1;
            break;
        }
    }
    for (std::size_t i = c; i < l.size(); ++i) {
        if (l[i] == close) {
            end = i == c ? c : i - 1;
            break;
        }
    }
    // Both delimiters must be found; otherwise the earlier selection stays untouched.
    if (!start || !end) return;
    s.selection = state::Selection{std::nullopt, {s.cursor.row, *start}, {s.cursor.row, *end}, false};
}

// The mode becomes Normal whether or not the selecting step before it found anything.
void delete_then_normal(EditorState& s) {
    edit::delete_selection(s);
    s.mode = state::EditorMode::Normal;
}

}  // namespace

void SelectLine::execute(EditorState& s) {
    if (s.cursor.row >= s.lines.size()) return;
    const std::size_t r = s.cursor.row;
    // The cursor does not move. The line-wise flag together with Visual mode lets later motions
    // extend the selection by whole rows through follow_cursor.
    s.selection = state::Selection{Position{r, 0}, {r, 0}, {r, s.lines.last_col(r)}, true};
    s.mode = state::EditorMode::Visual;
}

void SelectInnerWord::execute(EditorState& s) {
    select_word(s, false);
}
void SelectInnerBigWord::execute(EditorState& s) {
    select_word(s, true);
}
void SelectInnerBetween::execute(EditorState& s) {
    select_between(s, open, close);
}

void DeleteInnerWord::execute(EditorState& s) {
    select_word(s, false);
    delete_then_normal(s);
}

void DeleteInnerBigWord::execute(EditorState& s) {
    select_word(s, true);
    delete_then_normal(s);
}

void DeleteInnerBetween::execute(EditorState& s) {
    select_between(s, open, close);
    delete_then_normal(s);
}

void ChangeInnerWord::execute(EditorState& s) {
    // The delete ends in Normal mode, so Insert has to be set after it.
    DeleteInnerWord{}.execute(s);
    s.mode = state::EditorMode::Insert;
}

void ChangeInnerBigWord::execute(EditorState& s) {
    DeleteInnerBigWord{}.execute(s);
    s.mode = state::EditorMode::Insert;
}

void ChangeInnerBetween::execute(EditorState& s) {
    DeleteInnerBetween{open, close}.execute(s);
    s.mode = state::EditorMode::Insert;
}

}  // namespace tevrol::actions
