// The payload types of the action set, one per kind; each names its kind and has `execute`, defined
// with the handlers of its module (motion, insert, delete, change, select, cpaste, search, the vim layer).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tevrol/actions/action.hpp"
#include "tevrol/actions/vim/values.hpp"
#include "tevrol/state/mode.hpp"

namespace tevrol::actions {

using state::EditorState;

#define TEVROL_PAYLOAD_KIND(name) static constexpr Kind kind = Kind::name;

// A mode switch (the only way into Insert that makes the whole insert one undo step).
struct SwitchMode {
    TEVROL_PAYLOAD_KIND(SwitchMode)
    state::EditorMode mode = state::EditorMode::Normal;
    void execute(EditorState& s);
};

#define TEVROL_COUNTED(name)          \
    struct name {                     \
        TEVROL_PAYLOAD_KIND(name)     \
        std::size_t count = 1;        \
        void execute(EditorState& s); \
    };
#define TEVROL_PLAIN(name)            \
    struct name {                     \
        TEVROL_PAYLOAD_KIND(name)     \
        void execute(EditorState& s); \
    };
#define TEVROL_CHAR(name)             \
    struct name {                     \
        TEVROL_PAYLOAD_KIND(name)     \
        char32_t ch = no_char;        \
        void execute(EditorState& s); \
    };
#define TEVROL_BETWEEN(name)          \
    struct name {                     \
        TEVROL_PAYLOAD_KIND(name)     \
        char32_t open = 0;            \
        char32_t close = 0;           \
        void execute(EditorState& s); \
    };

// Cursor motions (tevrol::actions::motion).
TEVROL_COUNTED(MoveForward)
TEVROL_COUNTED(MoveBackward)
TEVROL_COUNTED(MoveUp)
TEVROL_COUNTED(MoveDown)
TEVROL_COUNTED(MoveWordForward)
TEVROL_COUNTED(MoveWordForwardToEndOfWord)
TEVROL_COUNTED(MoveWordBackward)
TEVROL_PLAIN(MoveToStartOfLine)
TEVROL_PLAIN(MoveToFirst)
TEVROL_PLAIN(MoveToEndOfLine)
TEVROL_PLAIN(MoveToFirstRow)
TEVROL_PLAIN(MoveToLastRow)
TEVROL_PLAIN(MoveToMatchinBracket)
TEVROL_PLAIN(MoveHalfPageDown)
TEVROL_PLAIN(MoveHalfPageUp)
TEVROL_PLAIN(MovePageDown)
TEVROL_PLAIN(MovePageUp)
TEVROL_PLAIN(MoveParagraphForward)
TEVROL_PLAIN(MoveParagraphBackward)
TEVROL_CHAR(FindForward)
TEVROL_CHAR(TillForward)

// Inserting (tevrol::actions::insert).
struct InsertChar {
    TEVROL_PAYLOAD_KIND(InsertChar)
    char32_t ch = 0;
    void execute(EditorState& s);
};
struct InsertText {
    TEVROL_PAYLOAD_KIND(InsertText)
    std::string text;  // UTF-8
    void execute(EditorState& s);
};
TEVROL_COUNTED(LineBreak)
TEVROL_COUNTED(AppendNewline)
TEVROL_COUNTED(InsertNewline)

// Deleting, replacing and joining (tevrol::actions::delete).
TEVROL_CHAR(ReplaceChar)
TEVROL_COUNTED(RemoveChar)
TEVROL_COUNTED(DeleteChar)
TEVROL_COUNTED(DeleteCharForward)
TEVROL_COUNTED(DeleteLine)
TEVROL_PLAIN(DeleteToFirstCharOfLine)
TEVROL_PLAIN(DeleteToEndOfLine)
TEVROL_COUNTED(DeleteWordForward)
TEVROL_COUNTED(DeleteBigWordForward)
TEVROL_CHAR(DeleteFindForward)
TEVROL_CHAR(DeleteTillForward)
TEVROL_COUNTED(DeleteWordEnd)
TEVROL_COUNTED(DeleteBigWordEnd)
// Changing (tevrol::actions::change).
TEVROL_COUNTED(ChangeWordEnd)
TEVROL_COUNTED(ChangeBigWordEnd)
TEVROL_CHAR(ChangeFindForward)
TEVROL_CHAR(ChangeTillForward)
TEVROL_COUNTED(DeleteWordBackward)
TEVROL_PLAIN(DeleteSelection)
TEVROL_PLAIN(JoinLineWithLineBelow)
// Selecting (tevrol::actions::select).
TEVROL_BETWEEN(SelectInnerBetween)
TEVROL_PLAIN(SelectInnerWord)
TEVROL_BETWEEN(ChangeInnerBetween)
TEVROL_BETWEEN(DeleteInnerBetween)
TEVROL_PLAIN(ChangeInnerWord)
TEVROL_PLAIN(DeleteInnerWord)
TEVROL_PLAIN(SelectInnerBigWord)
TEVROL_PLAIN(ChangeInnerBigWord)
TEVROL_PLAIN(DeleteInnerBigWord)
TEVROL_PLAIN(ChangeSelection)
TEVROL_PLAIN(SelectLine)

// History.
TEVROL_PLAIN(Undo)
TEVROL_PLAIN(Redo)
// "." : runs the last change again, with a new count when one is given.
struct RepeatLastChange {
    TEVROL_PAYLOAD_KIND(RepeatLastChange)
    std::optional<std::size_t> count;
    void execute(EditorState& s);
};

// Copy and paste (tevrol::actions::cpaste).
TEVROL_PLAIN(Paste)
TEVROL_PLAIN(PasteBefore)
TEVROL_PLAIN(PasteOverSelection)
TEVROL_PLAIN(CopySelection)
TEVROL_PLAIN(CopyLine)

// A list of actions run in turn.
struct Composed {
    TEVROL_PAYLOAD_KIND(Composed)
    std::vector<Action> actions;
    void execute(EditorState& s);
    Composed& chain(Action next) {
        actions.push_back(std::move(next));
        return *this;
    }
};

// Search (tevrol::actions::search).
TEVROL_PLAIN(StartSearch)
TEVROL_PLAIN(StopSearch)
TEVROL_PLAIN(FindFirst)
TEVROL_PLAIN(FindNext)
TEVROL_PLAIN(FindPrevious)
TEVROL_PLAIN(GoToSelectedMatch)
struct AppendCharToSearch {
    TEVROL_PAYLOAD_KIND(AppendCharToSearch)
    char32_t ch = 0;
    void execute(EditorState& s);
};
TEVROL_PLAIN(RemoveCharFromSearch)

#undef TEVROL_COUNTED
#undef TEVROL_PLAIN
#undef TEVROL_CHAR
#undef TEVROL_BETWEEN

// The application's one-step edit: everything the function does to the state is one undo step.
struct Callback {
    TEVROL_PAYLOAD_KIND(Callback)
    std::shared_ptr<std::function<void(EditorState&)>> fn;
    void execute(EditorState& s);
};

}  // namespace tevrol::actions

// The vim layer's actions.
namespace tevrol::actions::vim::motion {
struct Move {
    TEVROL_PAYLOAD_KIND(Move)
    std::optional<std::size_t> count;
    Motion motion;
    void execute(state::EditorState& s);
};
}  // namespace tevrol::actions::vim::motion

namespace tevrol::actions::vim::operators {
struct Operate {
    TEVROL_PAYLOAD_KIND(Operate)
    std::optional<std::size_t> count;
    OpTarget target;
    Operator op = Operator::Delete;
    void execute(state::EditorState& s);
};
struct ToggleCaseChars {
    TEVROL_PAYLOAD_KIND(ToggleCaseChars)
    std::size_t count = 1;
    void execute(state::EditorState& s);
};
struct Join {
    TEVROL_PAYLOAD_KIND(Join)
    std::optional<std::size_t> count;
    bool spaces = true;  // J: set, gJ: clear
    void execute(state::EditorState& s);
};
struct Replace {
    TEVROL_PAYLOAD_KIND(Replace)
    std::optional<std::size_t> count;
    char32_t ch = no_char;
    void execute(state::EditorState& s);
};
struct Put {
    TEVROL_PAYLOAD_KIND(Put)
    std::optional<std::size_t> count;
    bool before = false;  // P: set, p: clear
    void execute(state::EditorState& s);
};
}  // namespace tevrol::actions::vim::operators

namespace tevrol::actions::vim::visual {
// What "." runs again after a Visual operator: the whole-rows target or the motion l, with a count.
struct RepeatForm {
    OpTarget target;
    std::size_t count = 1;
    friend bool operator==(const RepeatForm&, const RepeatForm&) = default;
};
struct OperateSelection {
    TEVROL_PAYLOAD_KIND(OperateSelection)
    std::optional<std::size_t> count;
    bool line = false;
    Operator op = Operator::Delete;
    std::optional<RepeatForm> repeat;
    void execute(state::EditorState& s);
};
struct SelectObject {
    TEVROL_PAYLOAD_KIND(SelectObject)
    std::optional<std::size_t> count;
    TextObject object;
    void execute(state::EditorState& s);
};
struct SwapEnds {
    TEVROL_PAYLOAD_KIND(SwapEnds)
    void execute(state::EditorState& s);
};
struct VisualSwitch {
    TEVROL_PAYLOAD_KIND(VisualSwitch)
    bool line = false;  // V: set, v: clear
    void execute(state::EditorState& s);
};
struct Reselect {
    TEVROL_PAYLOAD_KIND(Reselect)
    void execute(state::EditorState& s);
};
}  // namespace tevrol::actions::vim::visual

namespace tevrol::actions::vim::screen {
struct ScrollView {
    TEVROL_PAYLOAD_KIND(ScrollView)
    ScrollKind scroll = ScrollKind::HalfPageDown;
    void execute(state::EditorState& s);
};
}  // namespace tevrol::actions::vim::screen

#undef TEVROL_PAYLOAD_KIND

namespace tevrol::actions {
using vim::motion::Move;
using vim::operators::Join;
using vim::operators::Operate;
using vim::operators::Put;
using vim::operators::Replace;
using vim::operators::ToggleCaseChars;
using vim::screen::ScrollView;
using vim::visual::OperateSelection;
using vim::visual::Reselect;
using vim::visual::SelectObject;
using vim::visual::SwapEnds;
using vim::visual::VisualSwitch;
}  // namespace tevrol::actions
