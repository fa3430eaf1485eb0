// An open picker: its query, its kind and the selected row, all the overlay keeps of it (its rows are
// built when it is drawn or given an action, pick/picker.hpp). Light, for the App's header.
#pragma once

#include <cstddef>

#include "ostrel_tui/pick/field.hpp"
#include "ostrel_tui/pick/kind.hpp"

namespace ostrel_tui::pick {

struct Picker {
    // The query; a picker opens with an empty one.
    Field field;
    PKind kind;
    // The selected row: 0 at opening and whenever the query's text changes. Not clamped when the rows
    // shrink; a selection past the end selects nothing. Until the user moves it, a row whose label is
    // exactly what was typed is selected instead (`picking::selected`).
    std::size_t sel = 0;
    // The user moved the selection since the query's text last changed.
    bool moved = false;
    // Set on a picker that came back after its row removed or forgot its item: no row is selected, `sel`
    // is the removed row's place, and Enter takes nothing until the user moves the selection or types.
    bool none = false;
};

}  // namespace ostrel_tui::pick
