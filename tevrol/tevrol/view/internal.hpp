// Styling one line of an editor for drawing: selections, highlights and the base style as spans, and the
// screen column of a character column in such spans.
#pragma once

#include <optional>
#include <vector>

#include "termkit/text.hpp"
#include "tevrol/lines.hpp"
#include "tevrol/state/highlight.hpp"
#include "tevrol/state/selection.hpp"

namespace tevrol::view::internal {

// The line from column `skip` on as spans of equal style: a character covered by one of the selections
// takes the selection style, else the style of the first highlight covering it, else the base style.
std::vector<termkit::Span> line_into_spans_with_selections(const Line& line,
                                                           const std::vector<state::Selection>& selections,
                                                           const std::vector<state::Highlight>& highlights,
                                                           std::size_t row, std::size_t skip,
                                                           const termkit::Style& base,
                                                           const termkit::Style& selection_style);

// The screen column of character column `col` of the spans' text.
std::size_t find_position_in_spans(const std::vector<termkit::Span>& spans, std::size_t col,
                                   std::size_t tab_width);

// Whether a selection (ends ordered; line-wise: whole rows) covers (row, col).
bool covers(const state::Selection& sel, std::size_t row, std::size_t col);

}  // namespace tevrol::view::internal

namespace tevrol::helper {

// The span with every tab of its text turned into `tab_width` blanks.
termkit::Span replace_tabs_in_span(const termkit::Span& span, std::size_t tab_width);

}  // namespace tevrol::helper
