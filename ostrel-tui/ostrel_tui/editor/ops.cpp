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

}  // namespace

void smart_type(Ed& ed, std::uint32_t settings) {
    auto fn = std::make_shared<std::function<void(tevrol::state::EditorState&)>>(
        [memo = ed.memo, settings](tevrol::state::EditorState& s) {
            const std::size_t r = s.cursor.row;
            const tevrol::Line* row = s.lines.get(r);
            if (row == nullptr) return;
            const std::size_t c = std::min(s.cursor.col, row->size());
            if (c == 0 || !fixes_end_in((*row)[c - 1])) return;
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
