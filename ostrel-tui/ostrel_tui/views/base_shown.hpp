// A base tab laid out for the main pane: which columns, which body lines, the selected row kept in view with
// its group's heading and summary. Laying out takes the made table from the shell's cache.
#pragma once

#include <cstddef>
#include <memory>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/base/frame.hpp"
#include "ostrel_tui/views/states.hpp"

namespace ostrel_tui::views {

// A base tab laid out for a width and a height.
struct BaseShown {
    base::Frame frame;
    ostrel_core::paths::Path path;
    std::size_t view = 0;  // the view the table shows
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t top = 0;
    std::shared_ptr<const base::Made> made;
    std::size_t head = 0;  // head lines shown
    std::size_t body = 0;  // body lines that fit
    bool status = false;
};

// Lays the made table out for the tab's state: the first column and the selected row clamped, the top
// scrolled so that the selected row shows with the heading above it and the summary below it where they
// fit. A height of 0 or 1 shows only body lines.
BaseShown lay_out(std::shared_ptr<const base::Made> made, const BaseView& state, bool colours,
                  std::size_t width, std::size_t height);

// The top that keeps body line `line` in view with its group's heading above and summary below, for
// `body` lines from `top`.
std::size_t scrolled(const base::Made& made, std::size_t line, std::size_t top, std::size_t body);

}  // namespace ostrel_tui::views
