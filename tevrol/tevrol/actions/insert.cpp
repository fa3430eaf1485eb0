// Typing, inserting text and opening new lines.
#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/rows.hpp"
#include "tevrol/helper/edit.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

namespace {

// Counts of the line-making inserts above this are refused.
constexpr std::size_t max_new_lines = 1'048'576;

}  // namespace

// Takes no snapshot itself. A single-line view drops a typed line end, where InsertText turns a
// line feed into a space.
void InsertChar::execute(EditorState& s) {
    if (s.view.single_line && (ch == U'\r' || ch == U'\n')) return;
    helper::insert_char(s.lines, s.cursor, ch);
}

void InsertText::execute(EditorState& s) {
    if (text.empty()) return;
    s.capture();
    // One row must exist before the next line, where size - 1 would wrap on empty text. It is
    // added after the snapshot.
    if (s.lines.empty()) s.lines.push_back({});
    s.cursor.row = std::min(s.cursor.row, s.lines.size() - 1);
    std::u32string t = helper::to_u32(text);
    if (s.view.single_line) {
        std::erase(t, U'\r');
        std::replace(t.begin(), t.end(), U'\n', U' ');
    }
    s.cursor = vim::insert_text(s.lines, s.cursor.row, s.cursor.col, t);
}

void LineBreak::execute(EditorState& s) {
    // A count of 0 must stop here, since count - 1 below would wrap.
    if (count == 0 || count > max_new_lines || s.view.single_line) return;
    if (s.lines.empty()) s.lines.push_back({});
    helper::line_break(s.lines, s.cursor);
    // The helper makes one break and the rest are empty rows put in at the cursor's row: count 3
    // inserts 2 rows and moves the cursor down by 2.
    if (count > 1) s.lines.insert(std::min(s.cursor.row, s.lines.size()), std::vector<Line>(count - 1));
    s.cursor.row += count - 1;
}

void AppendNewline::execute(EditorState& s) {
    if (s.view.single_line || count > max_new_lines) return;
    s.capture();
    s.cursor.col = 0;
    if (count == 0) return;
    // Without any rows the new ones start at index 0, so the cursor's last new row is count - 1
    // rather than row + count.
    if (s.lines.empty()) {
        s.lines.insert(0, std::vector<Line>(count));
        s.cursor.row = count - 1;
        return;
    }
    s.lines.insert(std::min(s.cursor.row + 1, s.lines.size()), std::vector<Line>(count));
    s.cursor.row += count;
}

// The cursor's row number stays, so it ends on the first of the new rows and the old row moves
// down by count.
void InsertNewline::execute(EditorState& s) {
    if (s.view.single_line || count > max_new_lines) return;
    s.cursor.col = 0;
    if (count > 0) s.lines.insert(std::min(s.cursor.row, s.lines.size()), std::vector<Line>(count));
}

}  // namespace tevrol::actions
