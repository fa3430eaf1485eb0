// The one-line text field of the pickers, the prompts and the search line: a prefix, then as much of the
// text as fits with the cursor kept in view, and the terminal's cursor placed on it when asked.
#pragma once

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::draw {

// Draws `prefix` and the field into the first row of `area`. When the text before the cursor does not
// fit, its start scrolls out of view; one column stays free for a cursor at the end. A field whose text is
// all selected is marked. A field that has the keys (`keys`) puts the frame's cursor on its cursor, never
// past the area's last column, and reports its row as the one typed on.
void field(Frame& frame, bool colours, termkit::Rect area, const termkit::Span& prefix,
           const views::FieldView& f, bool keys);

}  // namespace ostrel_tui::draw
