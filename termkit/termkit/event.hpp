// Terminal input events: keys with their modifiers and kinds, mouse reports, pasted text, focus and
// resizes. The input decoder makes them from the bytes a terminal sends; the shell and the editor widget
// read them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace termkit {

// Which key: a character (with `ch` set) or one of the named keys.
enum class KeyCode : std::uint8_t {
    Char,
    Enter,
    Esc,
    Tab,
    BackTab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    F,  // a function key; `fn` holds its number, 1 to 12 (or more where a terminal sends them)
};

// Modifier flags as a bit set.
struct Modifiers {
    static constexpr std::uint8_t Shift = 1, Ctrl = 2, Alt = 4, Super = 8, Hyper = 16, Meta = 32;
    std::uint8_t bits = 0;

    bool shift() const { return bits & Shift; }
    bool ctrl() const { return bits & Ctrl; }
    bool alt() const { return bits & Alt; }
    bool has(std::uint8_t flag) const { return bits & flag; }
    friend bool operator==(Modifiers, Modifiers) = default;
};

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;      // the character for KeyCode::Char
    std::uint8_t fn = 0;  // the number for KeyCode::F
    Modifiers mods{};
    KeyKind kind = KeyKind::Press;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseButton : std::uint8_t { Left, Middle, Right, None };
enum class MouseKind : std::uint8_t { Down, Up, Drag, Moved, ScrollUp, ScrollDown, ScrollLeft, ScrollRight };

// A mouse report; column and row count from 0 at the top left cell.
struct MouseEvent {
    MouseKind kind = MouseKind::Down;
    MouseButton button = MouseButton::None;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    Modifiers mods{};
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// Text pasted while bracketed paste was on, as one piece.
struct PasteEvent {
    std::string text;
    friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

struct FocusEvent {
    bool gained = true;
    friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

struct ResizeEvent {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, PasteEvent, FocusEvent, ResizeEvent>;

}  // namespace termkit
