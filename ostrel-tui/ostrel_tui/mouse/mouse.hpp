// The mouse's handlers: a left press clicks and a vertical wheel step scrolls whatever lies under the
// pointer, found with the same pane geometry the frame is drawn with. A mouse report reaches them through
// key dispatch as the actions `Click` and `Wheel` (`input::mouse_event`), so an overlay, a held file or the
// quit question see them as they see keys.
#pragma once

#include <cstdint>

#include "termkit/event.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::mouse {

// The rows one wheel step scrolls.
inline constexpr std::size_t wheel_rows = 3;

// A left press at a cell: switches to the tab under it, focuses the pane under it and takes the list
// entry under it. Nothing when the terminal is too small for a frame.
void click(app::App& app, std::uint16_t column, std::uint16_t row);

// A wheel step at a cell: scrolls the pane under it by three rows (three selection moves in a list)
// without moving the focus.
void wheel(app::App& app, std::uint16_t column, std::uint16_t row, bool down);

}  // namespace ostrel_tui::mouse
