// A side list: the search results, the bookmarks and the right sidebar's lists, drawn from their rows
// with the selected row kept in view and marked across the list's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ostrel_tui/views/frame.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::draw {

// Draws the rows into `area`. `selected` counts the rows that have a target; the list scrolls so that the
// selected row shows with a line below it when there is one. A note wider than the list wraps onto rows
// of its own; a hint that does not fit beside its text is left out.
void side_list(Frame& frame, bool colours, termkit::Rect area, std::span<const views::SideRow> rows,
               std::size_t selected, bool focused);

// The selectable row (counted as `selected` counts) that a list drawn by `side_list` into `area` shows at
// screen row `row`; none outside the area or on a row without a target.
std::optional<std::size_t> side_pick(termkit::Rect area, std::span<const views::SideRow> rows,
                                     std::size_t selected, std::uint16_t row);

// The index of the selected row as a list can show it: at most the number of rows with a target − 1.
std::size_t clamp_selected(std::span<const views::SideRow> rows, std::size_t selected);

}  // namespace ostrel_tui::draw
