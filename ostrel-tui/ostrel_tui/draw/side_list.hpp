// A side list: the search results, the bookmarks and the right sidebar's lists, drawn from their rows
// with the selected row kept in view and marked across the list's width, and the hit test of a click on
// such a list. Both lay the rows out into display lines the same way, so a click lands on the row drawn
// under it at every scroll position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::draw {

// Draws the rows into `area`. `selected` counts the rows that have a target; the list scrolls so that the
// selected row shows with a line below it when there is one. A note wider than the list wraps onto rows
// of its own; a hint that does not fit beside its text is left out. `query` (lower-cased) is marked in the
// matching lines of search results (look 10).
void side_list(Frame& frame, bool colours, termkit::Rect area, std::span<const views::SideRow> rows,
               std::size_t selected, bool focused, std::string_view query = {});

// The selection index of the selectable row drawn at screen row `row` by `side_list` with the same rows,
// area and selection; none outside the area's rows, below the last line, or on a line that cannot be
// selected (a heading, a wrapped note).
std::optional<std::size_t> side_pick(std::span<const views::SideRow> rows, termkit::Rect area,
                                     std::size_t selected, std::uint16_t row);

// The index of the selected row as a list can show it: at most the number of rows with a target − 1.
std::size_t clamp_selected(std::span<const views::SideRow> rows, std::size_t selected);

// The spans of a matching line of search results (look 10) in `room` columns: shortened at its front so
// that the first occurrence of `query` shows, cut to the room, every occurrence marked.
std::vector<termkit::Span> found_line(std::string_view text, std::string_view query, std::size_t room,
                                      bool colours);

}  // namespace ostrel_tui::draw
