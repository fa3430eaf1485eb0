// The small colour theme of the terminal shell: whether colours are used at all.
#pragma once

namespace ostrel_tui::theme {

struct Theme {
    bool colours = true;

    // Colours off when NO_COLOR is set to a non-empty value; on when it is unset or empty.
    static Theme from_env();

    friend bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace ostrel_tui::theme
