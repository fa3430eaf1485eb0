// Marking byte ranges of a styled row: find hits and selected items on reading pages, query matches in
// side lists. A marked stretch keeps the style of its span with the mark's style patched over it.
#pragma once

#include <span>

#include "ostrel_tui/read/page.hpp"
#include "termkit/style.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::draw {

// The line with the bytes its ranges cover drawn in their span's style patched with `style`, or with
// `current_style` for a range flagged current. Ranges are byte offsets into the row's text (its spans'
// texts joined), end exclusive, sorted by start; they may overlap and lie across spans. Within a span a
// range that does not start and end on a character boundary is left out, and one that starts or ends
// inside a grapheme cluster is widened to the whole cluster. The text, the line's own style and its
// alignment stay as they are.
termkit::Line mark_ranges(const termkit::Line& line, std::span<const read::Mark> ranges,
                          const termkit::Style& style, const termkit::Style& current_style);

}  // namespace ostrel_tui::draw
