// One whole terminal frame drawn from the views' model: the tab bar, the path line, the side panes, the
// main pane, the status line and the overlay over them. The shell calls `draw` whenever the screen must
// be redrawn; what the frame reports back comes out as `Drawn`.
#pragma once

#include <functional>
#include <optional>

#include "ostrel_tui/draw/room.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/buffer.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::draw {

class Kept;

// The terminal frame being drawn: the cell buffer, the area of it to fill (the screen) and where the
// terminal's cursor stands afterwards, none when it is hidden. `blank` tells that the area holds blank
// cells already (the terminal cleared it), so it is not cleared again; `kept` is the screen's record of
// its side panes, which are then copied when nothing they show changed. `typing` holds the rows of the
// text field the keys go into, reported by whatever draws it with the keys (the editor's cursor, which the
// editor draws itself, leaves the terminal's cursor hidden).
struct Frame {
    termkit::Buffer& buf;
    termkit::Rect area;
    std::optional<termkit::Position> cursor;
    bool blank = false;
    Kept* kept = nullptr;
    std::optional<Typing> typing{};
};

// What other views draw: the main pane and the right sidebar's Git and History views, given their area
// and whether they have the focus. A missing one leaves its place as it is.
struct Painters {
    std::function<void(Frame&, termkit::Rect)> main;
    std::function<void(Frame&, termkit::Rect, bool focused)> git;
};

// Draws the whole screen into `frame.area` and nothing outside it. The records come back fresh each
// frame: a frame too small for a layout draws only its message and records nothing. Nothing is kept
// between frames but in `frame.kept`, when given.
views::Drawn draw(Frame& frame, const views::Model& model, const Painters& painters = {});

// The too-small message, with the quit that was held back before it when there is one.
std::string too_small_text(const views::Model& model);

}  // namespace ostrel_tui::draw
