#include "ostrel_tui/editor/ed.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "ostrel_core/md/eol.hpp"
#include "ostrel_tui/editor/ops.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/helper/unicode.hpp"

namespace ostrel_tui::editor {

namespace {

using tevrol::Position;
using tevrol::state::EditorMode;
using tevrol::state::EditorState;

EditorState fresh_state(std::string_view text, const Clip& clip) {
    EditorState s(rows(text));
    s.set_clipboard(clip.for_editor());
    s.indent_hook = indent_hook();
    return s;
}

// Where a place in the rows before a change of the whole text lies after it: rows equal at the head and
// at the tail stay with their text, and on a single changed row so do the characters before and after
// what changed. A place inside what changed stays where it was, within the new text.
class Through {
  public:
    Through(const tevrol::Lines& was, const tevrol::Lines& now) : was_(was), now_(now) {
        const std::size_t common = std::min(was.size(), now.size());
        while (head_ < common && was[head_] == now[head_]) ++head_;
        while (tail_ < common - head_ && was[was.size() - 1 - tail_] == now[now.size() - 1 - tail_]) ++tail_;
    }

    Position operator()(Position p) const {
        if (now_.empty()) return Position{0, 0};
        const std::size_t last = now_.size() - 1;
        if (p.row < head_) return clamp(p);
        if (p.row >= was_.size() - tail_) {
            const std::size_t row = std::min(p.row - (was_.size() - tail_) + (now_.size() - tail_), last);
            return clamp(Position{row, p.col});
        }
        const std::size_t was_rows = was_.size() - tail_ - head_;
        const std::size_t now_rows = now_.size() - tail_ - head_;
        if (was_rows == 1 && now_rows == 1) return Position{head_, col_on_row(p.col)};
        // Rows taken away: the place goes to the start of the row that now follows them.
        if (now_rows == 0) return Position{std::min(head_, last), 0};
        const std::size_t row = head_ + std::min(p.row - head_, now_rows - 1);
        return clamp(Position{std::min(row, last), p.col});
    }
    std::size_t row(std::size_t r) const { return (*this)(Position{r, 0}).row; }

  private:
    Position clamp(Position p) const { return Position{p.row, std::min(p.col, now_.len(p.row))}; }
    // The column on the one row that changed: the characters before and after the change keep theirs.
    std::size_t col_on_row(std::size_t col) const {
        const tevrol::Line& a = was_[head_];
        const tevrol::Line& b = now_[head_];
        std::size_t same = 0;
        while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
        std::size_t end = 0;
        while (end < a.size() - same && end < b.size() - same &&
               a[a.size() - 1 - end] == b[b.size() - 1 - end])
            ++end;
        if (col <= same) return std::min(col, b.size());
        if (col >= a.size() - end) return col - (a.size() - end) + (b.size() - end);
        return std::min(col, b.size() - end);
    }

    const tevrol::Lines& was_;
    const tevrol::Lines& now_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

tevrol::Lines rows(std::string_view text) {
    if (std::optional<std::string> lf = ostrel_core::md::unify(text, false))
        return tevrol::Lines::from_text(*lf);
    return tevrol::Lines::from_text(text);
}

std::string joined(const EditorState& state) {
    return state.lines.text();
}

namespace ed_cpp {

// The start of row `to` of a text, from the start `at` of row `from`; the row past the last one starts one
// past the end (as if the text ended in a line feed). None when the text has too few rows.
std::optional<std::size_t> row_start(const ostrel_core::note::TextPieces& text, std::size_t from,
                                     std::size_t at, std::size_t to) {
    for (; from < to; ++from) {
        if (at > text.size()) return std::nullopt;
        const std::size_t nl = text.find('\n', at);
        at = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    }
    for (; from > to; --from) {
        if (at == 0) return std::nullopt;
        // The line feed that ends row from − 1 stands at at − 1.
        const std::size_t nl = at >= 2 ? text.rfind('\n', at - 2) : std::string_view::npos;
        at = nl == std::string_view::npos ? 0 : nl + 1;
    }
    return at;
}

// How many leading, and how many trailing, characters two rows share; together no more than the shorter.
// `kept`, when given, are counts the two are known to share at either end (from the text's record of its
// changes): the comparison starts there, so a row changed by typing is compared around the change only.
std::pair<std::size_t, std::size_t> same_ends(std::u32string_view a, std::u32string_view b,
                                              std::optional<tevrol::Lines::Kept> kept = std::nullopt) {
    const std::size_t most = std::min(a.size(), b.size());
    const std::size_t from = kept ? std::min(kept->head, most) : 0;
    const std::size_t head =
        from +
        static_cast<std::size_t>(std::mismatch(a.begin() + from, a.begin() + most, b.begin() + from).first -
                                 (a.begin() + from));
    std::size_t tail = kept ? std::min(kept->tail, most - head) : 0;
    while (tail < most - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    return {head, tail};
}

std::size_t crs(std::u32string_view s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), U'\r'));
}

// The length of characters as UTF-8.
std::size_t utf8_bytes(std::u32string_view s) {
    std::size_t n = s.size();
    for (const char32_t c : s) n += (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
    return n;
}

void trim(TextChange& change, const ostrel_core::note::TextPieces& was_text);

}  // namespace ed_cpp

std::optional<TextChange> changed_since(const tevrol::Lines& rows, const tevrol::Lines& was,
                                        const ostrel_core::note::TextPieces& was_text, Cut& cut) {
    const std::size_t n = rows.size(), w = was.size();
    const std::size_t head = std::min({rows.shared_head(was), n, w});
    const std::size_t tail = std::min(rows.shared_tail(was), std::min(n, w) - head);
    // The start of row `head` and that of row w − tail in the old text, found from the known cut.
    const std::optional<std::size_t> a = ed_cpp::row_start(was_text, cut.head, cut.head_at, head);
    const std::size_t known_tail = was_text.size() - std::min(cut.tail_bytes, was_text.size());
    const std::size_t tail_row = w - std::min(cut.tail, w), first_kept = w - tail;
    // Without a known tail, the rows after the last changed one are found from the changed rows when that
    // is the shorter walk: the first key typed in the middle of a long text then walks half of it, not all.
    const bool from_head = cut.tail == 0 && a && first_kept >= head &&
                           first_kept - head < tail_row - std::min(tail_row, first_kept);
    const std::optional<std::size_t> b =
        from_head ? ed_cpp::row_start(was_text, head, *a, first_kept)
                  : ed_cpp::row_start(was_text, tail_row, cut.tail > 0 ? known_tail : was_text.size() + 1,
                                      first_kept);
    cut = Cut{};
    // Both must be row starts (or the end): a cut that does not fit the text gives up rather than mix
    // rows up.
    auto starts_row = [&](std::size_t p) {
        return p == 0 || p == was_text.size() + 1 || (p <= was_text.size() && was_text[p - 1] == '\n');
    };
    if (!a || !b || *a > *b || !starts_row(*a) || !starts_row(*b)) return std::nullopt;
    // One long row changed alone (the first key typed into it): it is compared with its old characters
    // around the change, and only the characters between what it kept at either end are encoded.
    if (n == w && head + 1 + tail == n && rows.len(head) >= Taken::long_row) {
        const tevrol::Line& row = rows[head];
        const std::u32string_view old = was[head];
        if (row.find(U'\r') != tevrol::Line::npos) return std::nullopt;
        const auto [same_head, same_tail] = ed_cpp::same_ends(old, row, rows.kept_since(was.version(), head));
        const std::u32string_view old_mid = old.substr(same_head, old.size() - same_head - same_tail);
        const std::size_t mid_bytes = ed_cpp::utf8_bytes(old_mid);
        // The row ends before the line feed at b − 1 (or at the text's end, b being one past it).
        const std::size_t row_bytes = *b - 1 - *a;
        // The bytes before the change, counted from the shorter end; a row that does not fit its place in
        // the text gives up.
        const std::size_t end_bytes = ed_cpp::utf8_bytes(
            same_head <= same_tail ? old.substr(0, same_head) : old.substr(old.size() - same_tail));
        if (end_bytes + mid_bytes > row_bytes) return std::nullopt;
        const std::size_t head_bytes = same_head <= same_tail ? end_bytes : row_bytes - mid_bytes - end_bytes;
        TextChange change;
        change.from = *a + head_bytes;
        change.removed = mid_bytes;
        change.text = tevrol::helper::to_utf8(
            std::u32string_view(row).substr(same_head, row.size() - same_head - same_tail));
        ed_cpp::trim(change, was_text);
        cut = Cut{head, *a, tail, tail > 0 ? was_text.size() - *b : 0};
        return change;
    }
    // Rows 0 … head − 1 stay, without the line feed after the last of them; then come the changed rows,
    // each after a line feed but the very first row; then the last `tail` rows after a line feed.
    TextChange change;
    change.from = *a > 0 ? *a - 1 : 0;
    const std::size_t to = tail > 0 ? *b : was_text.size();
    change.removed = to - change.from;
    for (std::size_t r = head; r + tail < n; ++r) {
        if (rows[r].find(U'\r') != tevrol::Line::npos) return std::nullopt;
        if (r > 0) change.text += '\n';
        change.text += tevrol::helper::to_utf8(rows[r]);
    }
    if (tail > 0 && n - tail > 0) change.text += '\n';
    ed_cpp::trim(change, was_text);
    cut = Cut{head, *a, tail, tail > 0 ? was_text.size() - *b : 0};
    return change;
}

std::optional<TextChange> changed_since(const tevrol::Lines& rows, const Taken& was,
                                        const ostrel_core::note::TextPieces& was_text, Cut& cut) {
    const std::size_t n = rows.size();
    const tevrol::Lines& held = was.rows();
    const std::optional<std::size_t> hot = was.hot();
    if (!hot || n != held.size() || rows.shared_head(held) != *hot || *hot + 1 + rows.shared_tail(held) != n)
        return changed_since(rows, held, was_text, cut);
    // Only the row kept aside may have changed: the change is found between its kept characters and the
    // row's, and only the characters between them are encoded.
    const std::size_t h = *hot, tail = n - h - 1;
    const std::optional<std::size_t> a = ed_cpp::row_start(was_text, cut.head, cut.head_at, h);
    cut = Cut{};
    const tevrol::Line& row = rows[h];
    const std::u32string_view old = was.hot_text();
    if (!a || *a > was_text.size() || (*a > 0 && was_text[*a - 1] != '\n')) return std::nullopt;
    const auto [same_head, same_tail] = ed_cpp::same_ends(old, row, rows.kept_since(was.version(), h));
    const std::u32string_view old_mid = old.substr(same_head, old.size() - same_head - same_tail);
    const std::u32string_view new_mid =
        std::u32string_view(row).substr(same_head, row.size() - same_head - same_tail);
    // The row holds a CR when the kept characters around the change or the changed ones do.
    if (was.hot_crs() - ed_cpp::crs(old_mid) + ed_cpp::crs(new_mid) > 0) return std::nullopt;
    // The bytes before the change, counted from the shorter end.
    const std::size_t mid_bytes = ed_cpp::utf8_bytes(old_mid);
    const std::size_t head_bytes =
        same_head <= same_tail
            ? ed_cpp::utf8_bytes(old.substr(0, same_head))
            : was.hot_bytes() - mid_bytes - ed_cpp::utf8_bytes(old.substr(old.size() - same_tail));
    const std::size_t end = *a + was.hot_bytes();
    // The kept characters must be the row as the text holds it, up to its line end.
    if (end > was_text.size() ||
        (tail > 0 ? end == was_text.size() || was_text[end] != '\n' : end != was_text.size()))
        return std::nullopt;
    TextChange change;
    change.from = *a + head_bytes;
    change.removed = mid_bytes;
    change.text = tevrol::helper::to_utf8(new_mid);
    ed_cpp::trim(change, was_text);
    cut = Cut{h, *a, tail, tail > 0 ? was_text.size() - (end + 1) : 0};
    return change;
}

Taken& Taken::operator=(const tevrol::Lines& now) {
    const std::size_t n = now.size();
    std::optional<std::size_t> hot;
    if (n > 0 && n == rows_.size()) {
        const std::size_t head = now.shared_head(rows_);
        if (head < n && head + 1 + now.shared_tail(rows_) == n && now.len(head) >= long_row) hot = head;
    }
    if (hot) {
        const tevrol::Line& row = now[*hot];
        if (hot_ == hot) {
            const auto [same_head, same_tail] =
                ed_cpp::same_ends(hot_text_, row, now.kept_since(version_, *hot));
            const std::size_t gone = hot_text_.size() - same_head - same_tail;
            const std::u32string_view put =
                std::u32string_view(row).substr(same_head, row.size() - same_head - same_tail);
            const std::u32string_view was = std::u32string_view(hot_text_).substr(same_head, gone);
            hot_bytes_ = hot_bytes_ - ed_cpp::utf8_bytes(was) + ed_cpp::utf8_bytes(put);
            hot_crs_ = hot_crs_ - ed_cpp::crs(was) + ed_cpp::crs(put);
            hot_text_.replace(same_head, gone, put);
        } else {
            // With room for what typing adds: an exact copy would be copied once more by the next key.
            hot_text_.clear();
            hot_text_.reserve(row.size() + row.size() / 16 + 16);
            hot_text_.append(row);
            hot_bytes_ = ed_cpp::utf8_bytes(hot_text_);
            hot_crs_ = ed_cpp::crs(hot_text_);
        }
        rows_ = now;
        rows_.replace(*hot, tevrol::Line());
    } else {
        rows_ = now;
        tevrol::Line().swap(hot_text_);
        hot_bytes_ = hot_crs_ = 0;
    }
    hot_ = hot;
    version_ = now.version();
    return *this;
}

bool operator==(const tevrol::Lines& now, const Taken& taken) {
    if (now.version() == taken.version_) return true;
    if (!taken.hot_) return now == taken.rows_;
    const std::size_t n = now.size(), h = *taken.hot_;
    if (n != taken.rows_.size()) return false;
    if (now.shared_head(taken.rows_) == h && h + 1 + now.shared_tail(taken.rows_) == n) {
        const tevrol::Line& row = now[h];
        const tevrol::Line& kept_text = taken.hot_text_;
        if (row.size() != kept_text.size()) return false;
        // Only the characters the record does not tell as kept are compared.
        const std::optional<tevrol::Lines::Kept> kept = now.kept_since(taken.version_, h);
        const std::size_t head = kept ? std::min(kept->head, row.size()) : 0;
        const std::size_t tail = kept ? std::min(kept->tail, row.size() - head) : 0;
        return std::equal(row.begin() + static_cast<std::ptrdiff_t>(head),
                          row.end() - static_cast<std::ptrdiff_t>(tail),
                          kept_text.begin() + static_cast<std::ptrdiff_t>(head));
    }
    for (std::size_t r = 0; r < n; ++r) {
        if (now[r] != (r == h ? taken.hot_text_ : taken.rows_[r])) return false;
    }
    return true;
}

namespace ed_cpp {

void trim(TextChange& change, const ostrel_core::note::TextPieces& was_text) {
    // Only what differs: typing a letter replaces no byte and inserts one.
    std::string joined;
    const std::string_view old = was_text.substr(change.from, change.removed, joined);
    std::size_t same_head = 0;
    while (same_head < old.size() && same_head < change.text.size() &&
           old[same_head] == change.text[same_head])
        ++same_head;
    std::size_t same_tail = 0;
    while (same_tail + same_head < old.size() && same_tail + same_head < change.text.size() &&
           old[old.size() - 1 - same_tail] == change.text[change.text.size() - 1 - same_tail])
        ++same_tail;
    change.text = change.text.substr(same_head, change.text.size() - same_head - same_tail);
    change.from += same_head;
    change.removed -= same_head + same_tail;
}

}  // namespace ed_cpp

std::optional<std::string> joined_since(const tevrol::Lines& rows, const tevrol::Lines& was,
                                        std::string_view was_text, Cut& cut) {
    const std::optional<TextChange> change = changed_since(rows, was, was_text, cut);
    if (!change) return std::nullopt;
    std::string out;
    out.reserve(was_text.size() + change->text.size());
    out.append(was_text.substr(0, change->from));
    out.append(change->text);
    out.append(was_text.substr(change->from + change->removed));
    return out;
}

std::size_t caret_of(const tevrol::Lines& lines, Position cursor) {
    if (lines.empty()) return 0;
    std::size_t at = 0;
    const std::size_t above = std::min(cursor.row, lines.size());
    for (std::size_t r = 0; r < above; ++r) at += lines.len(r) + 1;
    if (cursor.row >= lines.size()) return at - 1;  // the end of the text
    return at + std::min(cursor.col, lines.len(cursor.row));
}

void put(EditorState& state, std::string_view text, std::size_t caret) {
    state.lines = rows(text);
    const tevrol::Lines& l = state.lines;
    std::size_t rest = caret, row = 0;
    while (row + 1 < l.size() && rest > l.len(row)) {
        rest -= l.len(row) + 1;
        ++row;
    }
    state.cursor = Position{row, std::min(rest, l.len(row))};
}

Ed::Ed(ostrel_core::paths::Path path_in, std::string_view text, std::uint64_t rev_in, const Clip& clip)
    : path(std::move(path_in)), rev(rev_in), state(fresh_state(text, clip)) {
    taken = state.borrow()->lines;
}

void Ed::reload(std::string_view text, const Clip& clip) {
    auto s = state.borrow_mut();
    EditorState next = fresh_state(text, clip);
    // The cursor, the selection and the view stay on the text they were on.
    const Through through(s->lines, next.lines);
    const Position cursor = through(s->cursor);
    next.cursor = cursor;
    next.view.first_col = s->view.first_col;
    next.view.top_row = through.row(s->view.top_row);
    if (next.view.top_row == s->view.top_row) next.view.top_subrow = s->view.top_subrow;
    auto moved = [&](tevrol::state::Selection sel) {
        if (sel.anchor) sel.anchor = through(*sel.anchor);
        sel.start = through(sel.start);
        sel.end = through(sel.end);
        return sel;
    };
    if (s->last_selection) {
        std::optional<tevrol::state::Selection> sel = s->last_selection->first;
        if (sel) sel = moved(*sel);
        next.last_selection.emplace(sel, through(s->last_selection->second));
    }
    switch (s->mode) {
        case EditorMode::Insert:
            // Through the mode switch, so that the insert takes its own undo snapshot of the new text. The
            // switch clamps by Normal mode's limit; in Insert the column may stand after the row's end.
            tevrol::actions::Action(tevrol::actions::SwitchMode{EditorMode::Insert}).execute(next);
            next.cursor = cursor;
            break;
        case EditorMode::Search:
            next.mode = EditorMode::Search;
            break;
        case EditorMode::Visual:
            if (s->selection) {
                next.mode = EditorMode::Visual;
                next.selection = moved(*s->selection);
            }
            break;
        case EditorMode::Normal:
            break;
    }
    *s = std::move(next);
    taken = s->lines;
    cut = {};
    keys.key_handler.reset();
}

void Ed::settle() {
    {
        auto s = state.borrow_mut();
        if (s->mode != EditorMode::Normal)
            tevrol::actions::Action(tevrol::actions::SwitchMode{EditorMode::Normal}).execute(*s);
    }
    keys = tevrol::events::EditorEventHandler();
}

bool Ed::holds(std::string_view text) const {
    std::optional<std::string> lf = ostrel_core::md::unify(text, false);
    const std::vector<std::string_view> lines = lines_of(lf ? std::string_view(*lf) : text);
    auto s = state.borrow();
    if (lines.size() != s->lines.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (tevrol::helper::to_u32(lines[i]) != s->lines[i]) return false;
    }
    return true;
}

std::size_t Ed::ci() const {
    auto s = state.borrow();
    return caret_of(s->lines, s->cursor);
}

void Ed::edit(TextOp op) {
    // The function runs inside the recorded execution, which holds the state exclusively: it works on the
    // state it is given and never borrows the cell again.
    auto fn = std::make_shared<std::function<void(EditorState&)>>([op = std::move(op)](EditorState& s) {
        if (op.may_change && !op.may_change(s.lines, s.cursor)) return;
        std::string text = joined(s);
        const std::size_t caret = caret_of(s.lines, s.cursor);
        if (std::optional<std::size_t> after = op.run(text, caret)) put(s, text, *after);
    });
    state.borrow_mut()->execute_recorded(tevrol::actions::Callback{std::move(fn)});
}

void Ed::go_to_line(std::size_t line) {
    auto s = state.borrow_mut();
    s->cursor = Position{s->lines.empty() ? 0 : std::min(line, s->lines.size() - 1), 0};
}

}  // namespace ostrel_tui::editor
