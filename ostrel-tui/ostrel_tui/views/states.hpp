// The states of the main-pane views that the shell keeps and follows moves in: a base tab, the find line
// of a note and the file recovery view. The views draw them and act on them; the shell only follows the
// paths they hold and drops them with their tab.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/pick/field.hpp"
#include "ostrel_tui/views/rec.hpp"

namespace ostrel_tui::views {

// One base tab: its base file, the view shown, the selected result row, the first column shown and the
// first body line shown.
struct BaseView {
    ostrel_core::paths::Path path;
    std::size_t view = 0;
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t top = 0;
};

// The find-in-note line of one note.
struct Find {
    pick::Field field;
    ostrel_core::paths::Path path;
    std::size_t current = 0;
};

}  // namespace ostrel_tui::views
