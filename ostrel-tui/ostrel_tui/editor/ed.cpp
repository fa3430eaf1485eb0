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
    const tevrol::Lines& l = next.lines;
    const std::size_t row = std::min(s->cursor.row, l.size() - 1);
    const Position cursor{row, std::min(s->cursor.col, l.len(row))};
    next.cursor = cursor;
    next.view.first_col = s->view.first_col;
    next.view.top_row = s->view.top_row;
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
        case EditorMode::Normal:
        case EditorMode::Visual:
            break;
    }
    *s = std::move(next);
    taken = s->lines;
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
