// Drawing the file recovery view into the main pane: the list of files or of one file's snapshots on the
// left, and the selected snapshot (or what changed since it) on the right. The frame calls `recovery`
// after the title row; drawing the snapshot pane with nothing over it is what lets a snapshot be
// restored or copied.
#pragma once

#include <array>

#include "ostrel_tui/draw/frame.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::recovery {

// The list pane, the gap and the snapshot pane inside the main pane's area: 2 rows below its top, one
// column in on each side when it is wider than 4; the list max(min(16, w), min(w / 3, 40)) wide, then a
// gap of 1, then the rest (at least 1).
std::array<termkit::Rect, 3> recovery_panes(termkit::Rect main);

// Draws the view below its title row. `presentable`: nothing covers the main pane (no overlay, no quit
// question, no question about a file changed on disk), so the snapshot rows drawn count as presented.
void recovery(draw::Frame& frame, app::App& app, termkit::Rect area, bool presentable);

}  // namespace ostrel_tui::recovery
