// The vim grammar the binding table is generated from: key spelling, operators, motions and text
// objects, and the generated bindings.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "tevrol/actions/vim/values.hpp"
#include "tevrol/events/key/key.hpp"

namespace tevrol::events::key::grammar {

// The key of one character: no Control or Alt; Shift exactly for an upper-case letter.
KeyInput key(char32_t c);
// A key sequence spelled as text, character by character.
std::vector<KeyInput> keys(std::u32string_view text);

// The 41 motion key sequences with their motions, in order.
std::vector<std::pair<std::vector<KeyInput>, actions::vim::Motion>> motions();
// The 16 text-object keys with their objects (inner; the around form sets `around`).
std::vector<std::pair<KeyInput, actions::vim::TextObject>> objects();
// The operators with their key sequences.
std::vector<std::pair<std::vector<KeyInput>, actions::vim::Operator>> operators();

// The 768 generated bindings, in order.
std::vector<std::pair<KeyEventRegister, actions::Action>> bindings();

}  // namespace tevrol::events::key::grammar
