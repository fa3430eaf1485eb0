/*
 * Carries out editing steps on the text: taking undo snapshots, moving between the undo and redo
 * stacks, and keeping what a repeat needs. An action run through execute_recorded is judged by the
 * mode before and after it: it starts a change, adds to an insert in progress, or ends one.
 * capture stores the text as it stands, so it has to run before the text is altered.
 */
#include "tevrol/state/state.hpp"

#include "tevrol/actions/payloads.hpp"

namespace tevrol::state {

namespace mode {
std::string name(EditorMode m) {
    switch (m) {
        case EditorMode::Normal:
            return "Normal";
        case EditorMode::Insert:
            return "Insert";
        case EditorMode::Visual:
            return "Visual";
        case EditorMode::Search:
            return "Search";
    }
    return "Normal";
}
}  // namespace mode

EditorState::EditorState(Lines lines_)
    : lines(std::move(lines_)),
      clip(clipboard::make_shared_clip(std::make_unique<clipboard::InternalClipboard>())) {}

void EditorState::capture() {
    // The flag is only read and cleared here, so a snapshot taken in Insert mode does not by
    // itself hold back the next one.
    if (mode == EditorMode::Insert && insert_captured) return;
    insert_captured = false;
    redo_stack = undo::Stack{};
    undo_stack.push({lines, cursor});
}

namespace {

// Moves one step from `from` to `to`, pushing the current text onto `to`; snapshots equal to the
// current text are dropped first.
void step(EditorState& s, undo::Stack& from, undo::Stack& to) {
    while (!from.empty() && from.states.back().lines == s.lines) from.states.pop_back();
    // With no differing snapshot left, text and cursor stay as they are and `to` gains no entry.
    if (from.empty()) return;
    undo::UndoState back = std::move(from.states.back());
    from.states.pop_back();
    // Pushed before the text is overwritten, or the way back would be lost.
    to.push({s.lines, s.cursor});
    s.lines = std::move(back.lines);
    s.cursor = back.cursor;
}

}  // namespace

void EditorState::undo() {
    step(*this, undo_stack, redo_stack);
}

void EditorState::redo() {
    step(*this, redo_stack, undo_stack);
}

void EditorState::execute_recorded(actions::Action action) {
    const auto* move = action.get<actions::Move>();
    if (!move || (move->motion.key != actions::vim::motion::MotionKey::ScreenDown &&
                  move->motion.key != actions::vim::motion::MotionKey::ScreenUp))
        screen_column.reset();

    const EditorMode m0 = mode;
    const bool repeatable = action.is_repeatable();
    std::optional<Lines> before;
    // The copy serves only the comparison below, which a step begun in Insert mode never reaches.
    if (m0 != EditorMode::Insert && repeatable) before = lines;
    action.execute(*this);
    const EditorMode m1 = mode;

    if (m0 == EditorMode::Insert) {
        if (m1 == EditorMode::Insert) {
            if (recording) recording->push_back(std::move(action));
        } else {
            last_insert = std::move(recording);
            // A moved-from optional still holds a value, so without the reset a recording would
            // seem to go on.
            recording.reset();
        }
        return;
    }
    // Entering Insert mode counts as a change even while the text is still equal, because the
    // typing comes later.
    const bool changed = m1 == EditorMode::Insert || (before && !(*before == lines));
    if ((m0 == EditorMode::Normal || m0 == EditorMode::Visual) && repeatable && changed) {
        last_change = std::move(action);
        // The typed text kept so far belonged to the change just replaced.
        last_insert.reset();
        if (m1 == EditorMode::Insert)
            recording.emplace();
        else
            recording.reset();
    }
}

void EditorState::set_clipboard(std::unique_ptr<clipboard::ClipboardTrait> clipboard) {
    clip = clipboard::make_shared_clip(std::move(clipboard));
}

}  // namespace tevrol::state
