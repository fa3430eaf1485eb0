/*
 * Turns a terminal key event into the editor's own key value and supplies the shift rule and hash
 * that the binding table relies on. The conversion copies the modifier flags as the terminal
 * reports them; normalize_shift then recomputes the shift flag of a character, so that a typed key
 * compares equal to a spelled one. Equality covers key and flags together, so the normalizing has
 * to come before a lookup.
 */
#include "tevrol/events/key/input.hpp"

#include "termkit/event.hpp"
#include "tevrol/fatal.hpp"
#include "tevrol/helper/unicode.hpp"

namespace tevrol::events::key::input {

bool is_upper_letter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return true;
    return c >= 0xC0 && helper::is_uppercase(c) && helper::is_alphabetic(c);
}

KeyInput KeyInput::from(const termkit::KeyEvent& e) {
    using termkit::KeyCode;
    KeyInput k;
    switch (e.code) {
        case KeyCode::Char:
            k.key = e.ch;
            break;
        case KeyCode::Backspace:
            k.key = Special::Backspace;
            break;
        case KeyCode::Enter:
            k.key = Special::Enter;
            break;
        case KeyCode::Left:
            k.key = Special::Left;
            break;
        case KeyCode::Right:
            k.key = Special::Right;
            break;
        case KeyCode::Up:
            k.key = Special::Up;
            break;
        case KeyCode::Down:
            k.key = Special::Down;
            break;
        case KeyCode::Home:
            k.key = Special::Home;
            break;
        case KeyCode::End:
            k.key = Special::End;
            break;
        case KeyCode::PageUp:
            k.key = Special::PageUp;
            break;
        case KeyCode::PageDown:
            k.key = Special::PageDown;
            break;
        case KeyCode::Tab:
            k.key = Special::Tab;
            break;
        case KeyCode::Delete:
            k.key = Special::Delete;
            break;
        case KeyCode::Esc:
            k.key = Special::Esc;
            break;
        // fatal does not return, so past the switch the key has been set by one of the cases.
        default:
            fatal("not implemented");
    }
    k.shift = e.mods.shift();
    k.ctrl = e.mods.ctrl();
    k.alt = e.mods.alt();
    return k;
}

KeyInput KeyInput::normalize_shift() const {
    KeyInput k = *this;
    // Special keys keep the reported flag, so Shift with Enter stays distinct from Enter.
    if (k.is_char()) k.shift = is_upper_letter(k.ch());
    return k;
}

std::size_t KeyInputHash::operator()(const KeyInput& k) const {
    // Character codes end at 0x10FFFF, so special keys numbered from 0x200000 get values of their
    // own. The shift by three frees the low bits for the flags: Control with a gives 0x61 << 3 =
    // 0x308, then 0x309.
    std::size_t h = k.is_char() ? static_cast<std::size_t>(k.ch())
                                : 0x200000u + static_cast<std::size_t>(std::get<Special>(k.key));
    return (h << 3) ^ (k.ctrl ? 1u : 0u) ^ (k.alt ? 2u : 0u) ^ (k.shift ? 4u : 0u);
}

}  // namespace tevrol::events::key::input
