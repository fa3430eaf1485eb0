/*
 * Checks what can be asked of an action without running it: its kind, whether it is repeatable,
 * whether it waits for a character, and what a count does to it. Actions are built from payload
 * structs, wrapped in `Action` and joined into lists with `chain`; no test here touches an editor
 * state.
 */
#include <gtest/gtest.h>

#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions {
namespace {

using state::EditorMode;
using vim::Operator;
using vim::OpTarget;
using vim::motion::Motion;
using vim::motion::MotionKey;

TEST(ActionSet, HasEightyEightKindsInDispatchOrder) {
    // A kind added before `Composed` shifts both positions below; one added after `Move` changes
    // only the count.
    EXPECT_EQ(kind_count, 88u);
    EXPECT_EQ(static_cast<int>(Kind::Composed), 66);
    EXPECT_EQ(static_cast<int>(Kind::Move), 75);
    EXPECT_STREQ(kind_name(Kind::MoveToMatchinBracket), "MoveToMatchinBracket");
}

TEST(ActionSet, IsRepeatable) {
    struct Case {
        const char* name;
        Action action;
        bool want;
    };
    // The operator decides, not the target: on the same line Yank is false and Delete true. Nor
    // does changing text suffice, as DeleteWordEnd and DeleteInnerWord are false while their
    // Change forms are true. The list that switches to Insert is repeatable, an empty one is not.
    const Case cases[] = {
        {"switch to Insert", SwitchMode{EditorMode::Insert}, true},
        {"switch to Visual", SwitchMode{EditorMode::Visual}, false},
        {"search start", Action(StartSearch{}).chain(SwitchMode{EditorMode::Search}), false},
        {"insert then move", Action(SwitchMode{EditorMode::Insert}).chain(MoveForward{1}), true},
        {"empty list", Composed{}, false},
        {"yank", Operate{std::nullopt, OpTarget::line(), Operator::Yank}, false},
        {"delete", Operate{std::nullopt, OpTarget::line(), Operator::Delete}, true},
        {"visual yank", OperateSelection{std::nullopt, false, Operator::Yank, std::nullopt}, false},
        {"visual change", OperateSelection{std::nullopt, false, Operator::Change, std::nullopt}, true},
        {"delete word end", DeleteWordEnd{1}, false},
        {"change word end", ChangeWordEnd{1}, true},
        {"delete inner word", DeleteInnerWord{}, false},
        {"change inner word", ChangeInnerWord{}, true},
        {"paste", Paste{}, true},
        {"copy line", CopyLine{}, false},
        {"put", Put{}, true},
        {"repeat", RepeatLastChange{}, false},
        {"callback", Callback{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action.is_repeatable(), c.want);
    }
}

TEST(ActionSet, CharArgSlots) {
    const Action with[] = {FindForward{},
                           TillForward{},
                           ReplaceChar{},
                           DeleteFindForward{},
                           DeleteTillForward{},
                           ChangeFindForward{},
                           ChangeTillForward{},
                           Replace{},
                           Move{std::nullopt, Motion::find(false, true)},
                           Operate{std::nullopt, OpTarget::of(Motion::find(true, false)), Operator::Delete}};
    // Taken by value, since the loop writes through the pointer `char_arg` gives and the table is
    // const.
    for (Action a : with) {
        SCOPED_TRACE(kind_name(a.kind()));
        ASSERT_NE(a.char_arg(), nullptr);
        EXPECT_EQ(*a.char_arg(), no_char);
        *a.char_arg() = U'x';
        EXPECT_EQ(*a.char_arg(), U'x');
    }
    // InsertChar and SelectInnerBetween hold characters too, but given ones; null says there is
    // nothing left to fill in.
    const Action without[] = {
        InsertChar{U'a'}, AppendCharToSearch{U'a'}, Move{std::nullopt, Motion::keyed(MotionKey::Left)},
        Operate{std::nullopt, OpTarget::line(), Operator::Delete}, SelectInnerBetween{U'(', U')'}};
    for (Action a : without) EXPECT_EQ(a.char_arg(), nullptr) << kind_name(a.kind());
}

TEST(ActionSet, SetCount) {
    Action plain = DeleteLine{1};
    plain.set_count(4);
    EXPECT_EQ(plain.get<DeleteLine>()->count, 4u);
    Action optional = Put{};
    optional.set_count(3);
    EXPECT_EQ(optional.get<Put>()->count, 3u);
    Action none = MoveToEndOfLine{};
    none.set_count(3);  // ignored
    Action composed = Action(SwitchMode{EditorMode::Insert}).chain(AppendNewline{1});
    composed.set_count(3);  // a list takes no count
    EXPECT_EQ(composed.get<Composed>()->actions[1].get<AppendNewline>()->count, 1u);
}

TEST(ActionSet, CopiesAreDeep) {
    Action a = Action(InsertText{"ab"}).chain(InsertText{"cd"});
    Action b = a;
    // Were the list shared between copies, `a` would read "zz" as well.
    b.get<Composed>()->actions[0].get<InsertText>()->text = "zz";
    EXPECT_EQ(a.get<Composed>()->actions[0].get<InsertText>()->text, "ab");
    // Chaining onto a list extends it: three actions side by side, not a list of two holding a
    // list.
    Action three = Action(SwitchMode{EditorMode::Insert}).chain(MoveToEndOfLine{}).chain(MoveForward{1});
    EXPECT_EQ(three.get<Composed>()->actions.size(), 3u);
}

}  // namespace
}  // namespace tevrol::actions
