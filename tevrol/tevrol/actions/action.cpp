/*
 * Runs editor actions that are stored as a kind and a type-erased payload: a switch on the kind
 * finds the payload, whose execute then works on the shared editor state. The same switch answers
 * whether an action can be repeated and gives access to its character and its count. SwitchMode
 * keeps the cursor, the selection and the undo snapshot consistent when the mode changes.
 * Repeating runs a copy of the last change, replays the recorded typing if that change opened
 * Insert mode, and returns to Normal mode through SwitchMode.
 */
#include "tevrol/actions/action.hpp"

#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

// The macro list expands to one case per kind, each returning its name as a string literal, so the
// pointer stays valid for the whole run and must not be freed.
const char* kind_name(Kind k) {
    switch (k) {
#define TEVROL_ACTION_NAME(name) \
    case Kind::name:             \
        return #name;
        TEVROL_ACTION_KINDS(TEVROL_ACTION_NAME)
#undef TEVROL_ACTION_NAME
    }
    return "?";
}

// The cast is unchecked: kind_ and the type held in body_ have to agree, or the behaviour is
// undefined. The payload runs in place, so it may change its own fields; callers who need it
// intact run a copy.
void Action::execute(state::EditorState& s) {
    switch (kind_) {
#define TEVROL_ACTION_DISPATCH(name)                     \
    case Kind::name:                                     \
        static_cast<Holder<name>&>(*body_).p.execute(s); \
        break;
        TEVROL_ACTION_KINDS(TEVROL_ACTION_DISPATCH)
#undef TEVROL_ACTION_DISPATCH
    }
}

bool Action::is_repeatable() const {
    switch (kind_) {
        case Kind::SwitchMode:
            // Of the mode changes only the one to Insert counts, because the typing after it is
            // what gets repeated.
            return get<SwitchMode>()->mode == state::EditorMode::Insert;
        case Kind::Composed: {
            const auto& list = get<Composed>()->actions;
            // One repeatable part is enough, so a move followed by a delete repeats as a whole; an
            // empty list does not.
            return std::any_of(list.begin(), list.end(), [](const Action& a) { return a.is_repeatable(); });
        }
        case Kind::Operate:
            return get<Operate>()->op != vim::Operator::Yank;
        case Kind::OperateSelection:
            return get<OperateSelection>()->op != vim::Operator::Yank;
        case Kind::InsertChar:
        case Kind::InsertText:
        case Kind::LineBreak:
        case Kind::AppendNewline:
        case Kind::InsertNewline:
        case Kind::ReplaceChar:
        case Kind::RemoveChar:
        case Kind::DeleteChar:
        case Kind::DeleteCharForward:
        case Kind::DeleteLine:
        case Kind::DeleteToFirstCharOfLine:
        case Kind::DeleteToEndOfLine:
        case Kind::DeleteWordForward:
        case Kind::DeleteBigWordForward:
        case Kind::DeleteFindForward:
        case Kind::DeleteTillForward:
        case Kind::ChangeWordEnd:
        case Kind::ChangeBigWordEnd:
        case Kind::ChangeFindForward:
        case Kind::ChangeTillForward:
        case Kind::DeleteWordBackward:
        case Kind::DeleteSelection:
        case Kind::JoinLineWithLineBelow:
        case Kind::ChangeInnerBetween:
        case Kind::ChangeInnerWord:
        case Kind::ChangeInnerBigWord:
        case Kind::ChangeSelection:
        case Kind::Paste:
        case Kind::PasteBefore:
        case Kind::PasteOverSelection:
        case Kind::ToggleCaseChars:
        case Kind::Join:
        case Kind::Replace:
        case Kind::Put:
            return true;
        // New kinds end up here until they get a case of their own.
        default:
            return false;
    }
}

// Returns a pointer into the payload so that the caller can fill in the character, or null if the
// action takes none. It is valid only as long as the payload it points into.
char32_t* Action::char_arg() {
    switch (kind_) {
        case Kind::FindForward:
            return &get<FindForward>()->ch;
        case Kind::TillForward:
            return &get<TillForward>()->ch;
        case Kind::ReplaceChar:
            return &get<ReplaceChar>()->ch;
        case Kind::DeleteFindForward:
            return &get<DeleteFindForward>()->ch;
        case Kind::DeleteTillForward:
            return &get<DeleteTillForward>()->ch;
        case Kind::ChangeFindForward:
            return &get<ChangeFindForward>()->ch;
        case Kind::ChangeTillForward:
            return &get<ChangeTillForward>()->ch;
        case Kind::Replace:
            return &get<Replace>()->ch;
        case Kind::Move: {
            auto* m = get<Move>();
            return m->motion.is_find() ? &m->motion.ch : nullptr;
        }
        case Kind::Operate: {
            auto* o = get<Operate>();
            // The target's kind is tested first, since the motion matters only for a motion
            // target.
            if (o->target.kind == vim::OpTarget::Kind::Motion && o->target.motion.is_find())
                return &o->target.motion.ch;
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// Stores n as it is, zero included; any clamping is left to the caller or the payload.
void Action::set_count(std::size_t n) {
    switch (kind_) {
#define TEVROL_SET_COUNT(name)  \
    case Kind::name:            \
        get<name>()->count = n; \
        break;
        TEVROL_SET_COUNT(MoveForward)
        TEVROL_SET_COUNT(MoveBackward)
        TEVROL_SET_COUNT(MoveUp)
        TEVROL_SET_COUNT(MoveDown)
        TEVROL_SET_COUNT(MoveWordForward)
        TEVROL_SET_COUNT(MoveWordForwardToEndOfWord)
        TEVROL_SET_COUNT(MoveWordBackward)
        TEVROL_SET_COUNT(LineBreak)
        TEVROL_SET_COUNT(AppendNewline)
        TEVROL_SET_COUNT(InsertNewline)
        TEVROL_SET_COUNT(RemoveChar)
        TEVROL_SET_COUNT(DeleteChar)
        TEVROL_SET_COUNT(DeleteCharForward)
        TEVROL_SET_COUNT(DeleteLine)
        TEVROL_SET_COUNT(DeleteWordForward)
        TEVROL_SET_COUNT(DeleteBigWordForward)
        TEVROL_SET_COUNT(DeleteWordEnd)
        TEVROL_SET_COUNT(DeleteBigWordEnd)
        TEVROL_SET_COUNT(ChangeWordEnd)
        TEVROL_SET_COUNT(ChangeBigWordEnd)
        TEVROL_SET_COUNT(DeleteWordBackward)
        TEVROL_SET_COUNT(ToggleCaseChars)
        TEVROL_SET_COUNT(RepeatLastChange)
        TEVROL_SET_COUNT(Move)
        TEVROL_SET_COUNT(Operate)
        TEVROL_SET_COUNT(OperateSelection)
        TEVROL_SET_COUNT(SelectObject)
        TEVROL_SET_COUNT(Join)
        TEVROL_SET_COUNT(Replace)
        TEVROL_SET_COUNT(Put)
#undef TEVROL_SET_COUNT
        default:
            // Actions without a count ignore the call.
            break;
    }
}

// Consumes the action. A sequence grows in place and stays flat, so chaining c to the sequence a,
// b gives one list of three; a single action becomes the first entry of a new list.
Action Action::chain(Action next) && {
    if (auto* c = get<Composed>()) {
        c->actions.push_back(std::move(next));
        return std::move(*this);
    }
    Composed c;
    c.actions.push_back(std::move(*this));
    c.actions.push_back(std::move(next));
    return Action(std::move(c));
}

void Composed::execute(EditorState& s) {
    // Order matters: each action starts from the cursor, mode and text that the one before it
    // left.
    for (auto& a : actions) a.execute(s);
}

void Undo::execute(EditorState& s) {
    s.undo();
}

void Redo::execute(EditorState& s) {
    s.redo();
}

void Callback::execute(EditorState& s) {
    // Taken before the call, so that one undo takes back whatever the callback changes.
    s.capture();
    // Both tests are needed: the pointer may be null, and calling an empty std::function throws.
    if (fn && *fn) (*fn)(s);
}

void SwitchMode::execute(EditorState& s) {
    using state::EditorMode;
    const EditorMode from = s.mode;
    // Saved before the Normal case clears the selection, and with the cursor, so that gv can
    // restore both.
    if (from == EditorMode::Visual && mode != EditorMode::Visual)
        s.last_selection.emplace(s.selection, s.cursor);
    if (s.cursor.row >= s.lines.size()) {
        s.cursor.col = 0;
    } else {
        // From Normal the cursor may go no further than last_col, from the other modes up to len,
        // one past the last character.
        std::size_t limit =
            from == EditorMode::Normal ? s.lines.last_col(s.cursor.row) : s.lines.len(s.cursor.row);
        s.cursor.col = std::min(s.cursor.col, limit);
    }
    switch (mode) {
        case EditorMode::Visual:
            // Starts with both ends on the cursor, which was clamped above.
            s.selection = state::Selection{std::nullopt, s.cursor, s.cursor, false};
            s.mode = EditorMode::Visual;
            s.insert_captured = false;
            break;
        case EditorMode::Search:
            s.mode = EditorMode::Search;
            s.insert_captured = false;
            break;
        case EditorMode::Insert:
            // Coming from Insert or Search takes no new snapshot; a second one in the middle of
            // typing would split the undo step.
            if (from == EditorMode::Normal || from == EditorMode::Visual) {
                s.capture();
                s.insert_captured = true;
            }
            s.mode = EditorMode::Insert;
            break;
        case EditorMode::Normal:
            s.selection.reset();
            s.insert_captured = false;
            s.mode = EditorMode::Normal;
            // Leaving Insert steps back onto the last typed character: after X is typed behind "a"
            // the cursor goes from 2 to 1. The test for 0 keeps the unsigned column from wrapping
            // around.
            if (from == EditorMode::Insert && s.cursor.col != 0) --s.cursor.col;
            // Needed again because the first clamp allowed len, which is too far right for Normal
            // mode.
            s.cursor.col =
                s.cursor.row < s.lines.size() ? std::min(s.cursor.col, s.lines.last_col(s.cursor.row)) : 0;
            break;
    }
}

void RepeatLastChange::execute(EditorState& s) {
    if (!s.last_change) return;
    // A copy, since running or recounting the action must not alter the stored one.
    Action a = *s.last_change;
    std::optional<Action> changed;
    std::optional<Lines> before;
    if (count) {
        // Zero counts as one, and max_count is the upper bound.
        std::size_t c = *count == 0 ? 1 : std::min(*count, max_count);
        a.set_count(c);
        // Copied before execute, which may change the fields of a.
        changed = a;
        before = s.lines;
    }
    a.execute(s);
    // The new count replaces the old one only if the repeat had an effect, so a failed 3. leaves
    // the next dot as it was.
    if (count && (s.mode == state::EditorMode::Insert || !(s.lines == *before)))
        s.last_change = std::move(*changed);
    if (s.mode == state::EditorMode::Insert) {
        if (s.last_insert) {
            // Replays from a copy, so that the list can't change under the loop if an action
            // touches last_insert.
            auto typed = *s.last_insert;
            for (auto& t : typed) t.execute(s);
        }
        // Plays the part of the closing <Esc>, including its step to the left.
        SwitchMode{state::EditorMode::Normal}.execute(s);
    }
}

}  // namespace tevrol::actions
