// Everything an editor does to its state is an Action: one of 88 kinds, each carrying a payload of its
// own type (declared in "tevrol/actions/payloads.hpp"). Actions are values: copying one copies its
// payload deeply, except a Callback's function object, which the copies share.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions {

// The kinds in dispatch order.
// clang-format off
#define TEVROL_ACTION_KINDS(X)                                                                              \
    X(SwitchMode) X(MoveForward) X(MoveBackward) X(MoveUp) X(MoveDown) X(MoveWordForward)                   \
    X(MoveWordForwardToEndOfWord) X(MoveWordBackward) X(MoveToStartOfLine) X(MoveToFirst)                   \
    X(MoveToEndOfLine) X(MoveToFirstRow) X(MoveToLastRow) X(MoveToMatchinBracket) X(MoveHalfPageDown)       \
    X(MoveHalfPageUp) X(MovePageDown) X(MovePageUp) X(MoveParagraphForward) X(MoveParagraphBackward)        \
    X(FindForward) X(TillForward) X(InsertChar) X(InsertText) X(LineBreak) X(AppendNewline)                 \
    X(InsertNewline) X(ReplaceChar) X(RemoveChar) X(DeleteChar) X(DeleteCharForward) X(DeleteLine)          \
    X(DeleteToFirstCharOfLine) X(DeleteToEndOfLine) X(DeleteWordForward) X(DeleteBigWordForward)            \
    X(DeleteFindForward) X(DeleteTillForward) X(DeleteWordEnd) X(DeleteBigWordEnd) X(ChangeWordEnd)         \
    X(ChangeBigWordEnd) X(ChangeFindForward) X(ChangeTillForward) X(DeleteWordBackward)                     \
    X(DeleteSelection) X(JoinLineWithLineBelow) X(SelectInnerBetween) X(SelectInnerWord)                    \
    X(ChangeInnerBetween) X(DeleteInnerBetween) X(ChangeInnerWord) X(DeleteInnerWord)                       \
    X(SelectInnerBigWord) X(ChangeInnerBigWord) X(DeleteInnerBigWord) X(ChangeSelection) X(SelectLine)      \
    X(Undo) X(Redo) X(RepeatLastChange) X(Paste) X(PasteBefore) X(PasteOverSelection) X(CopySelection)      \
    X(CopyLine) X(Composed) X(StartSearch) X(StopSearch) X(FindFirst) X(FindNext) X(FindPrevious)           \
    X(GoToSelectedMatch) X(AppendCharToSearch) X(RemoveCharFromSearch) X(Move) X(Operate)                   \
    X(OperateSelection) X(SelectObject) X(ToggleCaseChars) X(Join) X(Replace) X(Put) X(SwapEnds)            \
    X(VisualSwitch) X(Reselect) X(ScrollView) X(Callback)
// clang-format on

enum class Kind : std::uint8_t {
#define TEVROL_ACTION_ENUM(name) name,
    TEVROL_ACTION_KINDS(TEVROL_ACTION_ENUM)
#undef TEVROL_ACTION_ENUM
};

inline constexpr std::size_t kind_count = static_cast<std::size_t>(Kind::Callback) + 1;

// The kind's name, as in the code ("MoveForward").
const char* kind_name(Kind k);

class Action {
  public:
    // Any payload type of "tevrol/actions/payloads.hpp" makes an action of its kind.
    template <class P>
    requires(!std::is_same_v<P, Action>) && requires {
        { P::kind } -> std::convertible_to<Kind>;
    }
    Action(P payload) : kind_(P::kind), body_(std::make_unique<Holder<P>>(std::move(payload))) {}
    Action(const Action& o) : kind_(o.kind_), body_(o.body_->clone()) {}
    Action(Action&&) noexcept = default;
    Action& operator=(const Action& o) {
        if (this != &o) {
            kind_ = o.kind_;
            body_ = o.body_->clone();
        }
        return *this;
    }
    Action& operator=(Action&&) noexcept = default;
    ~Action() = default;

    Kind kind() const { return kind_; }
    // The payload when the action is of P's kind, else none.
    template <class P>
    P* get() {
        return kind_ == P::kind ? &static_cast<Holder<P>&>(*body_).p : nullptr;
    }
    template <class P>
    const P* get() const {
        return kind_ == P::kind ? &static_cast<const Holder<P>&>(*body_).p : nullptr;
    }

    // Runs the action's handler on the state; the handler may change the payload.
    void execute(state::EditorState& state);
    // Whether "." may repeat it.
    bool is_repeatable() const;
    // The action's character slot, for the key handler to fill; none for kinds without one.
    char32_t* char_arg();
    bool has_char_arg() const { return const_cast<Action*>(this)->char_arg() != nullptr; }
    // Puts a count into the action where it has one; ignored by other kinds.
    void set_count(std::size_t n);
    // A Composed list of this action and then `next`; on a Composed list, `next` is appended.
    Action chain(Action next) &&;
    Action chain(Action next) const& { return Action(*this).chain(std::move(next)); }

  private:
    struct Body {
        virtual ~Body() = default;
        virtual std::unique_ptr<Body> clone() const = 0;
    };
    template <class P>
    struct Holder final : Body {
        explicit Holder(P x) : p(std::move(x)) {}
        std::unique_ptr<Body> clone() const override { return std::make_unique<Holder>(p); }
        P p;
    };

    Kind kind_;
    std::unique_ptr<Body> body_;
};

}  // namespace tevrol::actions
