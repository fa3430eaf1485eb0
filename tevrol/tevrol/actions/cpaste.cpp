// Copy and paste through the editor's clipboard.
#include <algorithm>

#include "tevrol/actions/edit.hpp"
#include "tevrol/actions/motion.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/helper/edit.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

namespace cpaste {

namespace {

// A carriage return goes and a line feed becomes a space, so "a\r\nb" turns into "a b".
void single_line_text(std::u32string& t) {
    std::erase(t, U'\r');
    std::replace(t.begin(), t.end(), U'\n', U' ');
}

void clamp_col(EditorState& s) {
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
}

// Inserts the characters one by one at the cursor, each advancing it except the last.
void insert_stay_on_last(EditorState& s, const std::u32string& t) {
    for (std::size_t i = 0; i < t.size(); ++i)
        helper::insert_char(s.lines, s.cursor, t[i], i + 1 == t.size());
}

}  // namespace

// Text is line-wise only when the clipboard does not call itself charwise and the text starts with
// a line feed, the form CopyLine and DeleteLine write. Everything else goes in at the cursor. An
// empty clipboard returns before the snapshot.
void paste(EditorState& s, bool before) {
    std::string raw = s.clip->get_text();
    if (raw.empty()) return;
    s.capture();
    clamp_col(s);
    std::u32string t = helper::to_u32(raw);
    bool charwise = true;
    // A single-line view always pastes charwise, because the line-wise path below adds a row.
    if (s.view.single_line)
        single_line_text(t);
    else
        charwise = s.clip->charwise() || t.front() != U'\n';
    if (charwise) {
        if (before) {
            insert_stay_on_last(s, t);
        } else {
            // Steps past the character under the cursor, so the text lands after it; an empty row
            // has none to pass.
            if (!s.lines.empty() && s.lines.len(s.cursor.row) > 0) ++s.cursor.col;
            for (char32_t c : t) helper::insert_char(s.lines, s.cursor, c);
            if (s.cursor.col > 0) --s.cursor.col;
        }
        return;
    }
    std::size_t target = s.cursor.row;
    if (!before) {
        std::size_t cap =
            s.mode == state::EditorMode::Insert ? s.lines.size() : (s.lines.empty() ? 0 : s.lines.size() - 1);
        target = std::min(s.cursor.row + 1, cap);
    }
    // With `before` the row has had no limit yet, and an insert index may be at most the number of
    // rows.
    target = std::min(target, s.lines.size());
    s.cursor = {target, 0};
    s.lines.insert(target, Line{});
    // Starts at 1: the leading line feed is only the line-wise mark, and the row just added stands
    // for it. "\nab" fills that row with "ab" and leaves the cursor on the b.
    for (std::size_t i = 1; i < t.size(); ++i) helper::insert_char(s.lines, s.cursor, t[i]);
    if (s.cursor.col > 0) --s.cursor.col;
}

}  // namespace cpaste

void Paste::execute(EditorState& s) {
    cpaste::paste(s, false);
}
void PasteBefore::execute(EditorState& s) {
    cpaste::paste(s, true);
}

// The removed text is dropped, not yanked, so the clipboard keeps what was pasted.
void PasteOverSelection::execute(EditorState& s) {
    if (!s.selection) return;
    state::Selection sel = *s.selection;
    s.selection.reset();
    s.capture();
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
    auto [a, b] = sel.range(s.lines);
    (void)b;
    s.cursor = sel.line_mode ? Position{a.row, 0} : a;
    s.cursor.col = std::min(s.cursor.col, motion::line_end_limit(s.lines, s.cursor.row, s.mode));
    sel.extract_from(s.lines);
    std::u32string t = helper::to_u32(s.clip->get_text());
    if (s.view.single_line) {
        std::erase(t, U'\r');
        std::replace(t.begin(), t.end(), U'\n', U' ');
    }
    for (std::size_t i = 0; i < t.size(); ++i)
        helper::insert_char(s.lines, s.cursor, t[i], i + 1 == t.size());
}

void CopySelection::execute(EditorState& s) {
    if (!s.selection) return;
    s.clip->set_text(edit::joined(s.selection->copy_from(s.lines)));
    s.selection.reset();
}

void CopyLine::execute(EditorState& s) {
    if (const Line* l = s.lines.get(s.cursor.row)) {
        // The leading line feed marks the text as a whole line for paste: the row "ab" is stored
        // as "\nab".
        std::string text(1, '\n');
        text += helper::to_utf8(*l);
        s.clip->set_text(std::move(text));
    }
}

}  // namespace tevrol::actions
