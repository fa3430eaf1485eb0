/*
 * Builds the vim binding table and runs incoming keys through it. on_event settles a key in a
 * fixed order: text for the search pattern or for insertion, then the character an action waits
 * for, then a count digit, and last the table lookup in get. Half-typed commands live in pending,
 * waiting and the two counts between calls; they stay while a command is incomplete and are
 * emptied once it runs or fails.
 */
#include "tevrol/events/key/key.hpp"

#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/events/key/grammar.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::events::key {

using namespace actions;
using state::EditorMode;

// Multiplying before a key is mixed in makes the order of the keys matter. The mode seeds the
// value because the same keys can be bound in several modes.
std::size_t KeyEventRegisterHash::operator()(const KeyEventRegister& r) const {
    std::size_t h = static_cast<std::size_t>(r.mode);
    input::KeyInputHash kh;
    for (const auto& k : r.keys) h = h * 1000003u ^ kh(k);
    return h;
}

namespace {

KeyInput special(Special s, bool ctrl = false) {
    return KeyInput{s, ctrl, false, false};
}
KeyInput ctrl(char32_t c) {
    return KeyInput{c, true, false, false};
}
KeyInput alt(char32_t c) {
    return KeyInput{c, false, true, false};
}

// The base bindings that the generated ones leave in effect.
void base(Bindings& map) {
    const EditorMode N = EditorMode::Normal, V = EditorMode::Visual, I = EditorMode::Insert,
                     S = EditorMode::Search;
    auto bind = [&](EditorMode m, std::vector<KeyInput> ks, Action a) {
        map.insert_or_assign(KeyEventRegister{m, std::move(ks)}, std::move(a));
    };
    // Plain characters take their shift flag from grammar::key, so N is stored with shift set, as
    // normalize_shift delivers it. The ctrl and alt helpers store shift as false, which fits the
    // lower-case letters they are given here.
    auto k = [](char32_t c) { return std::vector{grammar::key(c)}; };
    auto to = [](EditorMode m) { return SwitchMode{m}; };

    bind(I, {special(Special::Esc)}, to(N));
    bind(V, {special(Special::Esc)}, to(N));
    bind(N, k(U'i'), to(I));
    bind(N, k(U'v'), to(V));
    bind(N, k(U'/'), Action(StartSearch{}).chain(to(S)));
    bind(S, {special(Special::Enter)}, Action(FindFirst{}).chain(to(N)));
    bind(S, {special(Special::Esc)}, Action(StopSearch{}).chain(to(N)));
    bind(S, {special(Special::Backspace)}, RemoveCharFromSearch{});
    bind(N, k(U'n'), FindNext{});
    bind(N, k(U'N'), FindPrevious{});
    bind(N, k(U'a'), Action(to(I)).chain(MoveForward{1}));
    bind(N, k(U'A'), Action(to(I)).chain(MoveToEndOfLine{}).chain(MoveForward{1}));
    bind(N, k(U'I'), Action(to(I)).chain(MoveToFirst{}));
    bind(N, k(U'o'), Action(to(I)).chain(AppendNewline{1}));
    bind(N, k(U'O'), Action(to(I)).chain(InsertNewline{1}));
    bind(N, k(U'V'), SelectLine{});
    bind(N, k(U'u'), Undo{});
    bind(N, {ctrl(U'r')}, Redo{});
    bind(I, {special(Special::Right)}, MoveForward{1});
    bind(I, {special(Special::Left)}, MoveBackward{1});
    bind(I, {special(Special::Up)}, MoveUp{1});
    bind(I, {special(Special::Down)}, MoveDown{1});
    bind(I, {ctrl(U'f')}, MoveForward{1});
    bind(I, {ctrl(U'b')}, MoveBackward{1});
    bind(I, {special(Special::Right, true)}, MoveWordForward{1});
    bind(I, {special(Special::Left, true)}, MoveWordBackward{1});
    bind(I, {alt(U'f')}, MoveWordForward{1});
    bind(I, {alt(U'b')}, MoveWordBackward{1});
    bind(I, {ctrl(U'a')}, MoveToStartOfLine{});
    bind(I, {ctrl(U'e')}, MoveToEndOfLine{});
    bind(I, {special(Special::Home)}, MoveToStartOfLine{});
    bind(I, {special(Special::End)}, MoveToEndOfLine{});
    bind(I, {special(Special::Enter)}, LineBreak{1});
    bind(I, {special(Special::Backspace)}, DeleteChar{1});
    bind(I, {ctrl(U'h')}, DeleteChar{1});
    bind(I, {special(Special::Delete)}, DeleteCharForward{1});
    bind(I, {ctrl(U'd')}, DeleteCharForward{1});
    bind(I, {ctrl(U'w')}, DeleteWordBackward{1});
    bind(I, {ctrl(U'u')}, DeleteToFirstCharOfLine{});
    bind(I, {ctrl(U'k')}, DeleteToEndOfLine{});
}

// Appends a decimal digit: 1 followed by 2 gives 1 * 10 + 2 = 12, and without a count the digit
// stands alone. The cap applies at each digit, so a long run of digits stops growing at max_count.
std::size_t extend(std::optional<std::size_t> count, unsigned digit) {
    return std::min(count.value_or(0) * 10 + digit, max_count);
}

bool begins_with(const std::vector<KeyInput>& keys, const std::vector<KeyInput>& prefix) {
    return keys.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), keys.begin());
}

}  // namespace

Bindings vim_keybindings() {
    Bindings map;
    base(map);
    auto generated = grammar::bindings();
    // The sum is an upper bound, since a replaced binding is counted twice; reserving it avoids
    // rehashing during the loop.
    map.reserve(map.size() + generated.size());
    for (auto& [reg, action] : generated) map.insert_or_assign(std::move(reg), std::move(action));
    return map;
}

void KeyEventHandler::reset() {
    pending.clear();
    waiting.reset();
    count.reset();
    op_count.reset();
}

// Works on a copy of pending, so asking changes nothing. on_event uses the answer to tell a digit
// that belongs to a key sequence from one that starts a count.
bool KeyEventHandler::continues(const KeyInput& key, EditorMode mode) const {
    auto seq = pending;
    seq.push_back(key);
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const auto& b) { return b.first.mode == mode && begins_with(b.first.keys, seq); });
}

std::optional<Action> KeyEventHandler::get(const KeyInput& key, EditorMode mode) {
    pending.push_back(key);
    std::size_t matches = 0;
    for (const auto& [reg, action] : bindings) {
        // Two matches settle the question: at least one of them is longer than the keys typed, so
        // more keys are awaited. A binding that is a prefix of another in its mode is therefore
        // not returned.
        if (reg.mode == mode && begins_with(reg.keys, pending) && ++matches > 1) break;
    }
    if (matches == 0) {
        // An empty pending together with an empty result tells on_event that the sequence is dead;
        // a prefix leaves pending filled.
        pending.clear();
        return std::nullopt;
    }
    if (matches == 1) {
        // The single match may still be longer than the keys typed; then this exact lookup fails
        // and pending waits for the rest.
        auto it = bindings.find(KeyEventRegister{mode, pending});
        if (it != bindings.end()) {
            pending.clear();
            return it->second;
        }
    }
    return std::nullopt;
}

// A missing count stands for 1, so 2d3w gives 2 * 3 = 6; with both missing the action keeps its
// own count. The division tests for overflow before the product is formed.
void KeyEventHandler::apply_counts(Action& action) {
    if (count || op_count) {
        std::size_t a = count.value_or(1), b = op_count.value_or(1);
        std::size_t total = (a != 0 && b > max_count / a) ? max_count : std::min(a * b, max_count);
        action.set_count(total);
    }
    count.reset();
    op_count.reset();
}

void KeyEventHandler::on_event(KeyInput key, state::EditorState& state) {
    // Alt with an ASCII letter stays a command, which the Alt bindings for f and b need. This
    // precedes the mode checks, which take a character as text only without Control and Alt.
    if (key.is_char() && key.alt) {
        char32_t c = key.ch();
        bool ascii_letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
        // An Alt-composed character (typed with the Option key) is plain text.
        if (!ascii_letter) key.ctrl = key.alt = false;
    }
    key = key.normalize_shift();
    const EditorMode mode = state.mode;

    // Upper-case letters go into the pattern too: a search is typed like text.
    if (mode == EditorMode::Search && key.is_char() && !key.ctrl && !key.alt) {
        AppendCharToSearch{key.ch()}.execute(state);
        return;
    }
    if (mode == EditorMode::Insert) {
        // Tab is a special key and not a character, so its text is supplied here.
        if (key.is(Special::Tab) && !key.ctrl && !key.alt && !key.shift) {
            state.execute_recorded(InsertChar{U'\t'});
            return;
        }
        if (key.is_char() && !key.ctrl && !key.alt) {
            state.execute_recorded(InsertChar{key.ch()});
            return;
        }
    }
    // Tested before the digits, so f followed by 3 takes the 3 as its character and not as a
    // count.
    if (waiting) {
        Action action = std::move(*waiting);
        waiting.reset();
        // A key without a character, such as Esc, cancels the waiting action along with its
        // counts.
        if (!key.is_char()) {
            count.reset();
            op_count.reset();
            return;
        }
        *action.char_arg() = key.ch();
        apply_counts(action);
        state.execute_recorded(std::move(action));
        return;
    }
    if ((mode == EditorMode::Normal || mode == EditorMode::Visual) && key.is_char() && !key.ctrl &&
        !key.alt && !key.shift && key.ch() >= U'0' && key.ch() <= U'9') {
        unsigned digit = static_cast<unsigned>(key.ch() - U'0');
        if (pending.empty()) {
            // A 0 with no count before it goes on to the lookup; after a 1 it makes the count 10.
            if (digit != 0 || count) {
                count = extend(count, digit);
                return;
            }
        } else if (op_count) {
            // Once a count has begun inside a sequence, further digits extend it without asking
            // the bindings, so d 1 0 w reaches 10.
            op_count = extend(op_count, digit);
            return;
        } else if (!continues(key, mode)) {
            op_count = digit;
            return;
        }
    }
    auto action = get(key, mode);
    if (!action) {
        if (pending.empty()) {
            count.reset();
            op_count.reset();
        }
        return;
    }
    // The counts stay set while the action waits, so 3fx applies its 3 when x arrives.
    if (const char32_t* slot = action->char_arg(); slot && *slot == no_char) {
        waiting = std::move(*action);
        return;
    }
    apply_counts(*action);
    state.execute_recorded(std::move(*action));
}

}  // namespace tevrol::events::key
