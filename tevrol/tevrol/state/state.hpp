// The whole state of one editor: text, cursor, mode, selection, undo and redo history, search, view,
// clipboard and what "." repeats. Every action is executed on it; the application reads and writes its
// fields directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tevrol/actions/action.hpp"
#include "tevrol/clipboard/clipboard.hpp"
#include "tevrol/lines.hpp"
#include "tevrol/state/highlight.hpp"
#include "tevrol/state/mode.hpp"
#include "tevrol/state/search.hpp"
#include "tevrol/state/selection.hpp"
#include "tevrol/state/undo.hpp"
#include "tevrol/state/view.hpp"

namespace tevrol::state {

// The last f, F, t or T, which ; and , repeat.
struct LastFind {
    char32_t ch = no_char;
    bool forward = true;
    bool till = false;
    friend bool operator==(const LastFind&, const LastFind&) = default;
};

// How the shift operators change a line: (line text, true for >, false for <) → the new line text.
using IndentHook = std::shared_ptr<std::function<Line(const Line&, bool)>>;

class EditorState {
  public:
    explicit EditorState(Lines lines_);
    EditorState(const EditorState&) = delete;
    EditorState& operator=(const EditorState&) = delete;
    EditorState(EditorState&&) = default;
    EditorState& operator=(EditorState&&) = default;

    Lines lines;
    Position cursor;
    EditorMode mode = EditorMode::Normal;
    std::optional<Selection> selection;
    // The selection (or its absence) and the cursor when Visual mode was last left; gv restores them.
    std::optional<std::pair<std::optional<Selection>, Position>> last_selection;
    undo::Stack undo_stack;
    undo::Stack redo_stack;
    SearchState search;
    ViewState view;
    std::vector<Highlight> highlights;
    clipboard::SharedClip clip;
    // The last repeatable change, what "." runs again.
    std::optional<actions::Action> last_change;
    // What was typed in the insert that followed `last_change`.
    std::optional<std::vector<actions::Action>> last_insert;
    // The insert now in progress, while it is being recorded.
    std::optional<std::vector<actions::Action>> recording;
    std::optional<LastFind> last_find;
    // The screen column that gj and gk keep over wrapped rows.
    std::optional<std::size_t> screen_column;
    IndentHook indent_hook;
    // Set while the insert in progress has taken its undo snapshot already.
    bool insert_captured = false;

    // Takes one undo snapshot (none while a captured insert goes on) and empties the redo stack.
    void capture();
    void undo();
    void redo();
    // Runs one action as one editing step and keeps what "." needs.
    void execute_recorded(actions::Action action);
    void set_clipboard(std::unique_ptr<clipboard::ClipboardTrait> clipboard);
    void set_highlights(std::vector<Highlight> list) { highlights = std::move(list); }

    // The clipboard, borrowed for one call.
    void clip_set_text(std::string text) { clip->set_text(std::move(text)); }
    std::string clip_get_text() { return clip->get_text(); }
};

}  // namespace tevrol::state
