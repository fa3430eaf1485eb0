// The frame of the App: the views draw the whole screen from `model_of(app)`, the main pane shows the
// current tab's reading page, and the two questions that must be seen before they can be answered (the
// quit question and the changed-on-disk question) are drawn last, each recorded in the App as drawn.
#pragma once

#include <optional>

#include "termkit/buffer.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::draw {
class Kept;
}

namespace ostrel_tui::frame {

// Draws one frame of the App into the buffer, which covers the whole screen. Resets `quit_drawn` and
// `conflict_drawn` first and sets each to what the frame showed. Gives where the terminal's cursor goes (the
// text field that has the keys), none when it stays hidden.
std::optional<termkit::Position> draw(app::App& app, termkit::Buffer& buf);
// The same into a buffer of blank cells (the terminal's next frame), with the screen's side panes kept in
// `kept` from frame to frame.
std::optional<termkit::Position> draw(app::App& app, termkit::Buffer& cleared, draw::Kept& kept);

}  // namespace ostrel_tui::frame
