#include <gtest/gtest.h>

#include <map>

#include "support/marked.hpp"
#include "termkit/event.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/events/key/grammar.hpp"

namespace tevrol::events::key {
namespace {

using namespace actions;
using state::EditorMode;
using testing::Editor;

TEST(Bindings, CountsPerMode) {
    auto map = vim_keybindings();
    EXPECT_EQ(map.size(), 808u);
    std::map<EditorMode, int> per_mode;
    for (const auto& [reg, action] : map) ++per_mode[reg.mode];
    EXPECT_EQ(per_mode[EditorMode::Normal], 674);
    EXPECT_EQ(per_mode[EditorMode::Visual], 106);
    EXPECT_EQ(per_mode[EditorMode::Insert], 25);
    EXPECT_EQ(per_mode[EditorMode::Search], 3);
    EXPECT_EQ(grammar::bindings().size(), 768u);
    EXPECT_EQ(grammar::motions().size(), 41u);
    EXPECT_EQ(grammar::objects().size(), 16u);
}

TEST(Bindings, NoSequenceIsAProperPrefixOfAnother) {
    auto map = vim_keybindings();
    for (const auto& [a, x] : map) {
        for (const auto& [b, y] : map) {
            if (a.mode != b.mode || a.keys.size() >= b.keys.size()) continue;
            ASSERT_FALSE(std::equal(a.keys.begin(), a.keys.end(), b.keys.begin()));
        }
    }
}

TEST(Bindings, GeneratedOnesReplaceTheBase) {
    auto map = vim_keybindings();
    auto at = [&](EditorMode m, std::string_view keys) -> const Action* {
        auto it = map.find(KeyEventRegister{m, testing::parse_keys(keys)});
        return it == map.end() ? nullptr : &it->second;
    };
    const auto* x = at(EditorMode::Normal, "x");
    ASSERT_TRUE(x && x->get<Operate>());
    EXPECT_EQ(x->get<Operate>()->op, vim::Operator::Delete);
    EXPECT_EQ(x->get<Operate>()->target.motion.key, vim::motion::MotionKey::Right);
    ASSERT_TRUE(at(EditorMode::Normal, "<C-d>")->get<ScrollView>());
    EXPECT_EQ(at(EditorMode::Normal, "<C-d>")->get<ScrollView>()->scroll,
              vim::screen::ScrollKind::HalfPageDown);
    EXPECT_TRUE(at(EditorMode::Insert, "<C-d>")->get<DeleteCharForward>());
    EXPECT_EQ(at(EditorMode::Normal, "ciw")->get<Operate>()->target.kind, vim::OpTarget::Kind::Object);
    EXPECT_EQ(at(EditorMode::Normal, "cw")->get<Operate>()->target.kind, vim::OpTarget::Kind::Motion);
    const auto* vp = at(EditorMode::Visual, "p");
    ASSERT_TRUE(vp && vp->get<Composed>());
    EXPECT_EQ(vp->get<Composed>()->actions[0].kind(), Kind::PasteOverSelection);
    EXPECT_EQ(at(EditorMode::Normal, "d"), nullptr);
    EXPECT_EQ(at(EditorMode::Normal, "g"), nullptr);
    EXPECT_EQ(at(EditorMode::Normal, "z"), nullptr);
    EXPECT_TRUE(at(EditorMode::Normal, "gUgU"));
    EXPECT_TRUE(at(EditorMode::Normal, "g~iB"));
    EXPECT_TRUE(at(EditorMode::Visual, "a`"));
}

// An editor whose vim motions and operators are stood in for by plain actions, so that what the key
// handler hands over (counts, characters) shows in the text.
struct Keys : Editor {
    explicit Keys(std::string_view text) : Editor(text) {
        auto& b = handler.key_handler.bindings;
        auto set = [&](std::string_view keys, Action a) {
            b.insert_or_assign(KeyEventRegister{EditorMode::Normal, testing::parse_keys(keys)}, std::move(a));
        };
        set("j", MoveDown{1});
        set("l", MoveForward{1});
        set("dw", MoveForward{1});
        set("0", MoveToStartOfLine{});
        set("g0", MoveToEndOfLine{});
        set("f", FindForward{});
        set("df", DeleteFindForward{});
    }
    KeyEventHandler& kh() { return handler.key_handler; }
};

std::string long_line(std::size_t n) {
    return std::string(n, 'x');
}

TEST(KeyHandler, CountsMultiply) {
    Keys e("|" + long_line(2'000'000));
    e.type("3d2w");
    EXPECT_EQ(e.state.cursor.col, 6u);
    e.type("10l");
    EXPECT_EQ(e.state.cursor.col, 16u);
    e.type("0");
    EXPECT_EQ(e.state.cursor.col, 0u);
    e.type("9999999");
    EXPECT_EQ(e.kh().count, 999'999u);
    e.type("d999999w");
    EXPECT_EQ(e.state.cursor.col, 999'999u);
    EXPECT_FALSE(e.kh().count);
    EXPECT_FALSE(e.kh().op_count);
}

TEST(KeyHandler, AMissDropsTheSequenceAndItsCounts) {
    Keys e("|a\nb\nc\nd");
    e.type("3dz");
    EXPECT_TRUE(e.kh().pending.empty());
    EXPECT_FALSE(e.kh().count);
    e.type("j");
    EXPECT_EQ(e.state.cursor.row, 1u);
}

TEST(KeyHandler, ZeroAfterAPrefix) {
    Keys e("ab|c");
    e.type("g0");
    EXPECT_EQ(e.text(), "ab|c");  // g0 stood in for by the line end
    EXPECT_FALSE(e.kh().op_count);
    e.type("z0");
    EXPECT_EQ(e.kh().op_count, 0u);
    e.kh().reset();
    EXPECT_TRUE(e.kh().pending.empty());
    EXPECT_FALSE(e.kh().op_count);
}

TEST(KeyHandler, WaitingForACharacter) {
    Keys e("|abcAbc");
    e.type("f");
    EXPECT_TRUE(e.kh().waiting);
    e.type("<Esc>");
    EXPECT_FALSE(e.kh().waiting);
    EXPECT_EQ(e.state.cursor.col, 0u);
    e.type("fA");
    EXPECT_EQ(e.state.cursor.col, 3u);
    e.type("2<Esc>");
    e.state.cursor.col = 0;
    e.type("dfA");
    EXPECT_EQ(e.text(), "|bc");
    e.type("3r");
    ASSERT_TRUE(e.kh().waiting);
    EXPECT_EQ(e.kh().waiting->kind(), Kind::Replace);
    EXPECT_EQ(e.kh().count, 3u);  // the count waits with it
    e.type("z");
    EXPECT_FALSE(e.kh().waiting);
    EXPECT_FALSE(e.kh().count);
}

TEST(KeyHandler, InsertModeTypesCharactersAndLooksUpChords) {
    Editor e("|foo bar");
    e.type("i<A-f>");
    EXPECT_EQ(e.state.cursor.col, 4u);
    e.type("<A-é>X<Tab>");
    EXPECT_EQ(e.text(), "foo éX\t|bar");
    e.type("<C-w>");
    EXPECT_EQ(e.text(), "foo |bar");
    e.type("<C-h><C-u>");
    EXPECT_EQ(e.text(), "|bar");
}

TEST(KeyHandler, KeysFromTheTerminal) {
    termkit::KeyEvent ev;
    ev.code = termkit::KeyCode::Char;
    ev.ch = U'R';
    ev.mods.bits = termkit::Modifiers::Shift | termkit::Modifiers::Ctrl;
    KeyInput k = KeyInput::from(ev);
    EXPECT_EQ(k.ch(), U'R');
    EXPECT_TRUE(k.shift && k.ctrl && !k.alt);
    ev.code = termkit::KeyCode::PageDown;
    ev.mods.bits = 0;
    EXPECT_TRUE(KeyInput::from(ev).is(Special::PageDown));
    ev.code = termkit::KeyCode::F;
    ev.fn = 1;
    EXPECT_DEATH(KeyInput::from(ev), "not implemented");
}

TEST(KeyHandler, ShiftFollowsUpperCaseLetters) {
    EXPECT_TRUE((KeyInput{U'Ä', false, false, false}.normalize_shift().shift));
    EXPECT_FALSE((KeyInput{U'<', false, false, true}.normalize_shift().shift));
    EXPECT_FALSE((KeyInput{U'ß', false, false, true}.normalize_shift().shift));
    EXPECT_TRUE((KeyInput{Special::Up, false, false, true}.normalize_shift().shift));
    EXPECT_TRUE(grammar::key(U'U').shift);
}

TEST(Paste, ByMode) {
    Editor ins("a|b");
    ins.state.mode = EditorMode::Insert;
    ins.handler.on_paste_event("x\ny", ins.state);
    EXPECT_EQ(ins.text(), "ax\ny|b");
    EXPECT_EQ(ins.state.clip->get_text(), "x\ny");
    EXPECT_EQ(ins.state.undo_stack.size(), 1u);

    Editor vis("|abc");
    vis.type("v");
    vis.state.selection->end = {0, 1};
    vis.handler.on_paste_event("Z", vis.state);
    EXPECT_EQ(vis.text(), "|Zc");
    EXPECT_EQ(vis.state.mode, EditorMode::Visual);
    EXPECT_FALSE(vis.state.last_change);

    Editor search("|abc");
    search.state.mode = EditorMode::Search;
    search.handler.on_paste_event("q", search.state);
    EXPECT_EQ(search.text(), "|abc");
    EXPECT_EQ(search.state.clip->get_text(), "q");
}

}  // namespace
}  // namespace tevrol::events::key
