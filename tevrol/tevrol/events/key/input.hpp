// One key as the editor sees it: a character or a special key, with its Control, Alt and Shift flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

namespace termkit {
struct KeyEvent;
}

namespace tevrol::events::key::input {

enum class Special : std::uint8_t {
    Up,
    Down,
    Left,
    Right,
    Enter,
    Esc,
    Backspace,
    Delete,
    Tab,
    Home,
    End,
    PageUp,
    PageDown
};

struct KeyInput {
    std::variant<char32_t, Special> key;
    bool ctrl = false;
    bool alt = false;
    // For a character: whether it is an upper-case letter (see normalize_shift).
    bool shift = false;

    // From a terminal key event. Only characters and the thirteen special keys are editor keys; any
    // other key code is a fatal program error ("not implemented").
    static KeyInput from(const termkit::KeyEvent& event);
    // The key with `shift` recomputed for a character: set exactly for an upper-case letter.
    KeyInput normalize_shift() const;

    bool is_char() const { return std::holds_alternative<char32_t>(key); }
    char32_t ch() const { return std::get<char32_t>(key); }
    bool is(Special s) const { return !is_char() && std::get<Special>(key) == s; }

    friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

struct KeyInputHash {
    std::size_t operator()(const KeyInput& k) const;
};

// Whether a character counts as an upper-case letter for the shift flag: A to Z, and from U+00C0 on a
// Unicode upper-case letter.
bool is_upper_letter(char32_t c);

}  // namespace tevrol::events::key::input

namespace tevrol::events::key {
using input::KeyInput;
using input::Special;
}  // namespace tevrol::events::key
