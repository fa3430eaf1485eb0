/*
 * Builds the table that ties key sequences in each editor mode to actions. Motions, objects and
 * operators are listed once and then combined: Normal mode gets each operator followed by each
 * motion and by each object in its inner and around forms, while Visual mode uses the motions to
 * move and the objects to select. What depends on later input is left open: counts are unset apart
 * from that of ~, and the character of a find or a replacement holds no_char. A motion added to
 * its list reaches its operator forms and Visual mode by itself.
 */
#include "tevrol/events/key/grammar.hpp"

#include "tevrol/actions/payloads.hpp"

namespace tevrol::events::key::grammar {

using namespace actions;
using state::EditorMode;
using vim::Motion;
using vim::Operator;
using vim::OpTarget;
using vim::TextObject;
using vim::motion::MotionKey;
using vim::object::ObjectKind;
using vim::screen::ScrollKind;

// The last flag is set for uppercase letters only: W gets it, while w, $ and { don't, even where a
// keyboard needs Shift to type them.
KeyInput key(char32_t c) {
    return KeyInput{c, false, false, input::is_upper_letter(c)};
}

// One key press per character, so gU gives g without the flag and U with it.
std::vector<KeyInput> keys(std::u32string_view text) {
    std::vector<KeyInput> out;
    out.reserve(text.size());
    for (char32_t c : text) out.push_back(key(c));
    return out;
}

namespace {

KeyInput special(Special s) {
    return KeyInput{s, false, false, false};
}
KeyInput ctrl(char32_t c) {
    return KeyInput{c, true, false, false};
}

// The first sequence is taken by value and extended, so an operator's keys stay unchanged when
// they are reused as a prefix.
std::vector<KeyInput> operator+(std::vector<KeyInput> a, const std::vector<KeyInput>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

std::vector<std::pair<std::vector<KeyInput>, Motion>> motions() {
    struct Keyed {
        std::u32string_view keys;
        MotionKey key;
        bool flag;
    };
    // Word and WORD forms share one MotionKey and differ in the flag alone; so do the two repeats
    // of a find.
    static constexpr Keyed keyed[] = {
        {U"h", MotionKey::Left, false},
        {U"l", MotionKey::Right, false},
        {U"j", MotionKey::Down, false},
        {U"k", MotionKey::Up, false},
        {U"gj", MotionKey::ScreenDown, false},
        {U"gk", MotionKey::ScreenUp, false},
        {U"0", MotionKey::LineStart, false},
        {U"^", MotionKey::FirstNonBlank, false},
        {U"_", MotionKey::FirstNonBlankDown, false},
        {U"$", MotionKey::LineEnd, false},
        {U"|", MotionKey::Column, false},
        {U"g0", MotionKey::ScreenLineStart, false},
        {U"g$", MotionKey::ScreenLineEnd, false},
        {U"w", MotionKey::WordForward, false},
        {U"W", MotionKey::WordForward, true},
        {U"e", MotionKey::WordEnd, false},
        {U"E", MotionKey::WordEnd, true},
        {U"b", MotionKey::WordBackward, false},
        {U"B", MotionKey::WordBackward, true},
        {U"ge", MotionKey::WordEndBackward, false},
        {U"gE", MotionKey::WordEndBackward, true},
        {U"gg", MotionKey::FirstRow, false},
        {U"G", MotionKey::LastRow, false},
        {U";", MotionKey::RepeatFind, false},
        {U",", MotionKey::RepeatFind, true},
        {U"%", MotionKey::MatchPair, false},
        {U"}", MotionKey::ParagraphForward, false},
        {U"{", MotionKey::ParagraphBackward, false},
        {U"H", MotionKey::ViewTop, false},
        {U"M", MotionKey::ViewMiddle, false},
        {U"L", MotionKey::ViewBottom, false},
    };
    std::vector<std::pair<std::vector<KeyInput>, Motion>> out;
    for (const auto& k : keyed) out.emplace_back(keys(k.keys), Motion::keyed(k.key, k.flag));
    // The arguments are forward and till: f goes forward onto the character, T backward and short
    // of it. The searched character is not part of the sequence.
    out.emplace_back(keys(U"f"), Motion::find(true, false));
    out.emplace_back(keys(U"F"), Motion::find(false, false));
    out.emplace_back(keys(U"t"), Motion::find(true, true));
    out.emplace_back(keys(U"T"), Motion::find(false, true));
    // Keys without a character can't go in the string table. They carry the same motions, so d
    // followed by End works as d$ does.
    out.push_back({{special(Special::Left)}, Motion::keyed(MotionKey::Left)});
    out.push_back({{special(Special::Right)}, Motion::keyed(MotionKey::Right)});
    out.push_back({{special(Special::Up)}, Motion::keyed(MotionKey::Up)});
    out.push_back({{special(Special::Down)}, Motion::keyed(MotionKey::Down)});
    out.push_back({{special(Special::Home)}, Motion::keyed(MotionKey::LineStart)});
    out.push_back({{special(Special::End)}, Motion::keyed(MotionKey::LineEnd)});
    return out;
}

// Several keys may name one object: (, ) and b all give the round pair. Every entry has around
// false; bindings sets it on its own copies.
std::vector<std::pair<KeyInput, TextObject>> objects() {
    auto word = [](bool big) { return TextObject{ObjectKind::Word, false, big, 0, 0}; };
    auto pair = [](char32_t o, char32_t c) { return TextObject{ObjectKind::Bracket, false, false, o, c}; };
    auto quote = [](char32_t q) { return TextObject{ObjectKind::Quote, false, false, q, q}; };
    return {
        {key(U'w'), word(false)},
        {key(U'W'), word(true)},
        {key(U'p'), TextObject{ObjectKind::Paragraph, false, false, 0, 0}},
        {key(U'('), pair(U'(', U')')},
        {key(U')'), pair(U'(', U')')},
        {key(U'b'), pair(U'(', U')')},
        {key(U'['), pair(U'[', U']')},
        {key(U']'), pair(U'[', U']')},
        {key(U'{'), pair(U'{', U'}')},
        {key(U'}'), pair(U'{', U'}')},
        {key(U'B'), pair(U'{', U'}')},
        {key(U'<'), pair(U'<', U'>')},
        {key(U'>'), pair(U'<', U'>')},
        {key(U'"'), quote(U'"')},
        {key(U'\''), quote(U'\'')},
        {key(U'`'), quote(U'`')},
    };
}

// Two-key operators lengthen every form built on them: g~ with iw is a sequence of four keys.
std::vector<std::pair<std::vector<KeyInput>, Operator>> operators() {
    return {
        {keys(U"d"), Operator::Delete},     {keys(U"c"), Operator::Change},
        {keys(U"y"), Operator::Yank},       {keys(U">"), Operator::Indent},
        {keys(U"<"), Operator::Outdent},    {keys(U"g~"), Operator::ToggleCase},
        {keys(U"gu"), Operator::Lowercase}, {keys(U"gU"), Operator::Uppercase},
    };
}

std::vector<std::pair<KeyEventRegister, Action>> bindings() {
    std::vector<std::pair<KeyEventRegister, Action>> out;
    // Exactly the number of entries: 661 for Normal mode, 105 for Visual and 2 for Insert. The 41
    // motions give 369 of the Normal ones, 41 bare and 328 behind the 8 operators. More entries
    // would still work, at the price of a reallocation.
    out.reserve(768);
    auto bind = [&](EditorMode m, std::vector<KeyInput> ks, Action a) {
        out.emplace_back(KeyEventRegister{m, std::move(ks)}, std::move(a));
    };
    const auto ms = motions();
    const auto obs = objects();
    const auto ops = operators();
    const EditorMode N = EditorMode::Normal, V = EditorMode::Visual, I = EditorMode::Insert;
    auto operate = [](Operator o, OpTarget t) { return Operate{std::nullopt, t, o}; };
    auto scroll = [](ScrollKind k) { return ScrollView{k}; };

    // Normal mode.
    for (const auto& [mk, m] : ms) {
        bind(N, mk, Move{std::nullopt, m});
        for (const auto& [ok, o] : ops) bind(N, ok + mk, operate(o, OpTarget::of(m)));
    }
    for (bool around : {false, true}) {
        for (const auto& [k, obj] : obs) {
            // A copy, because the same list serves both passes: 16 objects, 2 forms and 8
            // operators make 256 sequences.
            TextObject t = obj;
            t.around = around;
            for (const auto& [ok, o] : ops)
                bind(N, ok + keys(around ? U"a" : U"i") + std::vector{k}, operate(o, OpTarget::of(t)));
        }
    }
    // The doubled key is no motion, so these need entries of their own. Two-key operators accept
    // both a repeated last key and a full repeat.
    const std::pair<std::u32string_view, Operator> doubled[] = {
        {U"dd", Operator::Delete},       {U"cc", Operator::Change},      {U"yy", Operator::Yank},
        {U">>", Operator::Indent},       {U"<<", Operator::Outdent},     {U"g~~", Operator::ToggleCase},
        {U"g~g~", Operator::ToggleCase}, {U"guu", Operator::Lowercase},  {U"gugu", Operator::Lowercase},
        {U"gUU", Operator::Uppercase},   {U"gUgU", Operator::Uppercase},
    };
    for (const auto& [k, o] : doubled) bind(N, keys(k), operate(o, OpTarget::line()));
    // Shared by x, Delete and s, which are short forms of dl and cl.
    const auto l = OpTarget::of(Motion::keyed(MotionKey::Right));
    bind(N, keys(U"x"), operate(Operator::Delete, l));
    bind(N, {special(Special::Delete)}, operate(Operator::Delete, l));
    bind(N, keys(U"X"), operate(Operator::Delete, OpTarget::of(Motion::keyed(MotionKey::Left))));
    bind(N, keys(U"D"), operate(Operator::Delete, OpTarget::of(Motion::keyed(MotionKey::LineEnd))));
    bind(N, keys(U"C"), operate(Operator::Change, OpTarget::of(Motion::keyed(MotionKey::LineEnd))));
    bind(N, keys(U"s"), operate(Operator::Change, l));
    bind(N, keys(U"S"), operate(Operator::Change, OpTarget::line()));
    bind(N, keys(U"Y"), operate(Operator::Yank, OpTarget::line()));
    // The count is 1 from the outset, where J and p leave theirs unset for their actions to
    // settle.
    bind(N, keys(U"~"), ToggleCaseChars{1});
    bind(N, keys(U"J"), Join{std::nullopt, true});
    bind(N, keys(U"gJ"), Join{std::nullopt, false});
    // Replace does nothing while the character is no_char, so it must be filled in before the
    // action runs.
    bind(N, keys(U"r"), Replace{std::nullopt, no_char});
    bind(N, keys(U"p"), Put{std::nullopt, false});
    bind(N, keys(U"P"), Put{std::nullopt, true});
    bind(N, keys(U"."), RepeatLastChange{});
    bind(N, keys(U"gv"), Reselect{});
    bind(N, keys(U"zt"), scroll(ScrollKind::CursorToTop));
    bind(N, keys(U"zz"), scroll(ScrollKind::CursorToMiddle));
    bind(N, keys(U"zb"), scroll(ScrollKind::CursorToBottom));
    const std::pair<KeyInput, ScrollKind> scrolls[] = {
        {ctrl(U'd'), ScrollKind::HalfPageDown},
        {ctrl(U'u'), ScrollKind::HalfPageUp},
        {ctrl(U'f'), ScrollKind::PageDown},
        {ctrl(U'b'), ScrollKind::PageUp},
        {special(Special::PageDown), ScrollKind::PageDown},
        {special(Special::PageUp), ScrollKind::PageUp},
    };
    for (const auto& [k, s] : scrolls) bind(N, {k}, scroll(s));

    // Visual mode.
    for (const auto& [mk, m] : ms) bind(V, mk, Move{std::nullopt, m});
    for (bool around : {false, true}) {
        for (const auto& [k, obj] : obs) {
            TextObject t = obj;
            t.around = around;
            // No operator comes first here, since the object becomes the selection; i and a are
            // thus prefixes in Visual mode.
            bind(V, keys(around ? U"a" : U"i") + std::vector{k}, SelectObject{std::nullopt, t});
        }
    }
    struct VisualOp {
        KeyInput k;
        Operator o;
        // Makes the operator take whole rows even from a character-wise selection, as X, D and Y
        // do.
        bool line;
    };
    const VisualOp vops[] = {
        {key(U'd'), Operator::Delete, false},
        {key(U'x'), Operator::Delete, false},
        {key(U'X'), Operator::Delete, true},
        {key(U'D'), Operator::Delete, true},
        {key(U'c'), Operator::Change, false},
        {key(U's'), Operator::Change, false},
        {key(U'C'), Operator::Change, true},
        {key(U'S'), Operator::Change, true},
        {key(U'R'), Operator::Change, true},
        {key(U'y'), Operator::Yank, false},
        {key(U'Y'), Operator::Yank, true},
        {key(U'>'), Operator::Indent, false},
        {key(U'<'), Operator::Outdent, false},
        {key(U'~'), Operator::ToggleCase, false},
        {key(U'u'), Operator::Lowercase, false},
        {key(U'U'), Operator::Uppercase, false},
        {special(Special::Delete), Operator::Delete, false},
    };
    // The repeat form starts empty; OperateSelection works it out when it runs on a selection.
    for (const auto& v : vops) bind(V, {v.k}, OperateSelection{std::nullopt, v.line, v.o, std::nullopt});
    bind(V, keys(U"J"), Join{std::nullopt, true});
    bind(V, keys(U"gJ"), Join{std::nullopt, false});
    bind(V, keys(U"r"), Replace{std::nullopt, no_char});
    bind(V, keys(U"o"), SwapEnds{});
    bind(V, keys(U"O"), SwapEnds{});
    // The key of the form already in use leaves Visual mode; the other one switches the form.
    bind(V, keys(U"v"), VisualSwitch{false});
    bind(V, keys(U"V"), VisualSwitch{true});
    // The chained SwitchMode ends Visual mode after the paste.
    for (char32_t c : {U'p', U'P'})
        bind(V, {key(c)}, Action(PasteOverSelection{}).chain(SwitchMode{EditorMode::Normal}));
    for (const auto& [k, s] : scrolls) bind(V, {k}, scroll(s));

    // Insert mode.
    bind(I, {special(Special::PageDown)}, scroll(ScrollKind::PageDown));
    // Insert mode shares only the page keys; Ctrl-d, Ctrl-u, Ctrl-f and Ctrl-b have no entry for
    // it in this table.
    bind(I, {special(Special::PageUp)}, scroll(ScrollKind::PageUp));
    return out;
}

}  // namespace tevrol::events::key::grammar
