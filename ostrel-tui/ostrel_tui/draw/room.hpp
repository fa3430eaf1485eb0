// Where a box that stands aside for the text being typed may go. Whatever holds the text field the keys go
// into reports its rows as it draws them (`Typing`); a box the program put up by itself while the user
// types is laid out in the part of the screen clear of them (`Room::fit`), so that the line being typed
// stays in sight.
#pragma once

#include <cstdint>
#include <optional>

#include "termkit/rect.hpp"

namespace ostrel_tui::draw {

// The rows of the text field the keys go into: `row`, the one typed on (the editor's cursor row, a field's
// line, a picker's or prompt's input line), which must stay in sight, and [top, bottom), the rows that
// belong with it (the prompt's or picker's box with its choices, the completion list at the editor's
// cursor), which stay in sight where the screen leaves room for that.
struct Typing {
    std::uint16_t row = 0;
    std::uint16_t top = 0;
    std::uint16_t bottom = 0;

    // The one row of a field.
    static Typing line(std::uint16_t row);
    // The same row with `near` among the rows that belong with it.
    Typing with(termkit::Rect near) const;
    bool operator==(const Typing&) const = default;
};

// The screen a box is laid out on and, while the box stands aside, the rows to keep in sight (none: the
// box takes the keys, or nothing is typed into).
struct Room {
    termkit::Rect screen;
    std::optional<Typing> keep{};

    // A room on the whole screen.
    Room(termkit::Rect whole, std::optional<Typing> kept = std::nullopt) : screen(whole), keep(kept) {}

    // The part of the screen for a box that needs `height` rows and at least `least` (its frame and its
    // key line): the screen when nothing is kept in sight; else the taller part above or below the typed
    // field and what belongs with it when it has `least` rows (the box is cut to it then, its key line
    // kept); else the taller part above or below the typed row alone when that has them; else the screen.
    termkit::Rect fit(std::uint16_t height, std::uint16_t least = 3) const;
};

}  // namespace ostrel_tui::draw
