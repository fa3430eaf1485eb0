// The looks shared by the frame and its overlays, each as the theme draws it: with colours off only the
// modifiers stay, and the error look becomes bold and reversed.
#pragma once

#include "termkit/style.hpp"

namespace ostrel_tui::look {

inline termkit::Style plain() {
    return {};
}
inline termkit::Style dim() {
    return termkit::Style{}.added(termkit::Modifier::Dim);
}
inline termkit::Style bold() {
    return termkit::Style{}.added(termkit::Modifier::Bold);
}
// A colour named alone, none with colours off.
inline termkit::Style fg(termkit::Color c, bool colours) {
    return colours ? termkit::Style{}.with_fg(c) : termkit::Style{};
}
// White on red and bold; bold and reversed without colours.
inline termkit::Style error(bool colours) {
    if (!colours) return termkit::Style{}.added(termkit::Modifier::Bold | termkit::Modifier::Reversed);
    return termkit::Style{}
        .with_fg(termkit::Color::white)
        .with_bg(termkit::Color::red)
        .added(termkit::Modifier::Bold);
}
// Black on yellow; reversed without colours (a selected field, a match).
inline termkit::Style marked(bool colours) {
    if (!colours) return termkit::Style{}.added(termkit::Modifier::Reversed);
    return termkit::Style{}.with_fg(termkit::Color::black).with_bg(termkit::Color::yellow);
}
// The selected row of a list: reversed when its pane has the focus, else bold and underlined.
inline termkit::Style selected(bool focused) {
    if (focused) return termkit::Style{}.added(termkit::Modifier::Reversed);
    return termkit::Style{}.added(termkit::Modifier::Bold | termkit::Modifier::Underlined);
}

}  // namespace ostrel_tui::look
