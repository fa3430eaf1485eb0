#include "ostrel_tui/editor/ops.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/edit/lists.hpp"
#include "ostrel_core/edit/smart.hpp"
#include "ostrel_core/script/typing.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/helper/unicode.hpp"

namespace ostrel_tui::editor {

namespace {

using ostrel_core::edit::CharPos;

}  // namespace

TextOp note_enter() {
    return TextOp([](std::string& text, std::size_t caret) -> std::optional<std::size_t> {
        return ostrel_core::edit::on_enter(text, CharPos(caret)).value();
    });
}

TextOp note_indent(bool indent) {
    return TextOp([indent](std::string& text, std::size_t caret) -> std::optional<std::size_t> {
        return ostrel_core::edit::indent_line(text, CharPos(caret), indent).value();
    });
}

TextOp script_enter() {
    return TextOp([](std::string& text, std::size_t caret) -> std::optional<std::size_t> {
        return ostrel_core::script::on_enter(text, caret);
    });
}

TextOp script_indent() {
    return TextOp([](std::string& text, std::size_t caret) -> std::optional<std::size_t> {
        return ostrel_core::script::indent(text, caret);
    });
}

TextOp take_slash(ostrel_core::edit::Offer shown, std::size_t index) {
    return TextOp([shown = std::move(shown), index](std::string& text,
                                                    std::size_t caret) -> std::optional<std::size_t> {
        ostrel_core::edit::Offer fitted = shown;
        const std::size_t typed = tevrol::helper::to_u32(shown.query).size();
        fitted.start = CharPos(caret - std::min(caret, typed));
        return ostrel_core::edit::take(text, CharPos(caret), fitted, index).second.value();
    });
}

TextOp smart(std::uint32_t settings) {
    auto run = [settings](std::string& text, std::size_t caret) -> std::optional<std::size_t> {
        auto [changed, after] = ostrel_core::edit::smart_fix(text, CharPos(caret), settings);
        if (!changed) return std::nullopt;
        return after.value();
    };
    // Every fix replaces what ends in the character just typed, and only these end one; checking it saves
    // joining a long text on every key.
    auto may_change = [](const tevrol::Lines& rows, tevrol::Position cursor) {
        const tevrol::Line* row = rows.get(cursor.row);
        if (row == nullptr || cursor.col == 0 || cursor.col > row->size()) return true;
        const char32_t typed = (*row)[cursor.col - 1];
        return typed == U'"' || typed == U'\'' || typed == U'-' || typed == U')' || typed == U'>' ||
               typed == U'.';
    };
    return TextOp(std::move(run), std::move(may_change));
}

namespace {

// The characters a typographic fix ends in.
bool fixes_end_in(char32_t c) {
    return c == U'"' || c == U'\'' || c == U'-' || c == U')' || c == U'>' || c == U'.';
}

// A fix looks at the last few characters before the caret; of those before them only at how many
// backticks there are, and whether the row opens front matter or a fence (its first characters).
constexpr std::size_t fix_reach = 16;

// The fix of a long row from its last characters before the caret (column `c`): they are fixed behind a
// stand-in for the rest of the row that gives the fix the same answers (long enough, no blank start, as
// many backticks, odd or even), and only they are replaced. None when the row is not such a row (short,
// or starting with a blank or a fence's character): the whole row is fixed then. Only outside front
// matter and fences.
std::optional<bool> fix_row_end(tevrol::state::EditorState& s, std::size_t r, std::size_t c,
                                std::uint32_t settings) {
    const std::u32string_view row = s.lines[r];
    constexpr std::size_t stand_in = 8;
    if (c < 4 * fix_reach || row[0] <= U' ' || row[0] >= 0x80 || row[0] == U'`' || row[0] == U'~')
        return std::nullopt;
    const std::size_t from = c - fix_reach;
    const bool odd = std::count(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(from), U'`') % 2 == 1;
    std::string text(stand_in, 'x');
    if (odd) text += '`';
    const std::size_t before = text.size();
    text += tevrol::helper::to_utf8(row.substr(from, fix_reach));
    auto [changed, after] = ostrel_core::edit::smart_fix(text, CharPos(before + fix_reach), settings);
    if (!changed) return false;
    const std::u32string fixed = tevrol::helper::to_u32(std::string_view(text).substr(before));
    s.lines.edit(r, from, row.size() - c).replace(from, fix_reach, fixed);
    s.cursor.col = from + (after.value() - before);
    return true;
}

}  // namespace

void smart_type(Ed& ed, std::uint32_t settings) {
    auto fn = std::make_shared<std::function<void(tevrol::state::EditorState&)>>(
        [memo = ed.memo, settings](tevrol::state::EditorState& s) {
            const std::size_t r = s.cursor.row;
            const tevrol::Line* row = s.lines.get(r);
            if (row == nullptr) return;
            const std::size_t c = std::min(s.cursor.col, row->size());
            if (c == 0 || !fixes_end_in((*row)[c - 1])) return;
            // Outside front matter and fences a long row is fixed from its last characters alone.
            bool plain = true;
            if (r > 0) {
                const RowState above = memo->at(s.lines, r);
                plain = !above.smart_front && !above.smart_fence.is_open();
            }
            if (plain && fix_row_end(s, r, c, settings).has_value()) return;
            const std::string prefix = tevrol::helper::to_utf8(std::u32string_view(*row).substr(0, c));
            // As the fix sees the whole text: code when the fence is open after the text up to the caret;
            // front matter when the text opens with "---" and no line since began with "---".
            RowState state;
            bool front = false;
            if (r == 0) {
                front = *row == U"---" && s.lines.size() > 1;
            } else {
                state = memo->at(s.lines, r);
                front = state.smart_front && !prefix.starts_with("---");
            }
            (void)state.smart_fence.take(prefix);
            if (front || state.smart_fence.is_open()) return;
            std::string text = tevrol::helper::to_utf8(*row);
            auto [changed, after] = ostrel_core::edit::smart_fix(text, CharPos(c), settings);
            if (!changed) return;
            s.lines.edit(r) = tevrol::helper::to_u32(text);
            s.cursor.col = after.value();
        });
    ed.state.borrow_mut()->execute_recorded(tevrol::actions::Callback{std::move(fn)});
}

tevrol::state::IndentHook indent_hook() {
    static const tevrol::state::IndentHook hook =
        std::make_shared<std::function<tevrol::Line(const tevrol::Line&, bool)>>(
            [](const tevrol::Line& row, bool indent) {
                std::string text = tevrol::helper::to_utf8(row);
                (void)ostrel_core::edit::indent_line(text, CharPos(0), indent);
                return tevrol::helper::to_u32(text);
            });
    return hook;
}

}  // namespace ostrel_tui::editor
