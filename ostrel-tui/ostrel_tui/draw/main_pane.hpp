// The main pane of a frame: the current tab between the side panes. By the tab's kind and what the shell
// keeps for it, it shows the file recovery view, the tab's editor (with the app's style marks and the
// completion menu), a reading page (with the find line, the hits and the selected item marked, and a
// scrollbar), a base view, the new-tab page, or a box saying the terminal cannot show the tab.
//
// The shell fills a `MainIn` for each frame; the pane reads it and changes nothing but the editor it is
// given (its highlights and the view record its drawing keeps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/content/facts.hpp"
#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/views/main_in.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::editor {
class Ed;
}

namespace ostrel_tui::draw {

// Draws the main pane into `area`.
void main(Frame& frame, const views::MainIn& in, termkit::Rect area);

// The pane's area less one column on each side when it is wider than 4.
termkit::Rect padded(termkit::Rect area);
// The padded area, narrowed to a centred column of 80 for a reading kind when `readable` is on and
// there is room for more.
termkit::Rect text_column(termkit::Rect area, const views::MainIn& in);

// The editor of the tab with the app's theme and marks, and the completion menu over it.
void editor_pane(Frame& frame, const views::MainIn& in, editor::Ed& ed, termkit::Rect area);

// The completion menu's box for the cursor's cell in the pane and its entries' widths.
termkit::Rect offer_box(termkit::Rect area, termkit::Position cursor, const views::OfferShown& offer);

}  // namespace ostrel_tui::draw
