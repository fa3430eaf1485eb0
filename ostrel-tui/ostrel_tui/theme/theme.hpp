// The small colour theme of the terminal shell: whether colours are used at all, and the styles of callout
// titles.
#pragma once

#include <string_view>

#include "termkit/style.hpp"

namespace ostrel_tui::theme {

struct Theme {
    bool colours = true;

    // Colours off when NO_COLOR is set to a non-empty value; on when it is unset or empty.
    static Theme from_env();

    // The style of a callout of the type `name` (any case): bold, no background, and a foreground colour
    // by the type when colours are on.
    termkit::Style callout(std::string_view name) const;

    friend bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace ostrel_tui::theme
