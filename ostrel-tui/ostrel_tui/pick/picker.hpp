// An open picker and one of its rows. The rows are never kept: they are built from the App and its core
// each time the picker is drawn or given an action (`pick::items`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/pick/field.hpp"
#include "ostrel_tui/pick/kind.hpp"
#include "ostrel_tui/pick/picker_state.hpp"

namespace ostrel_tui::pick {

struct Item {
    // Applied when the row is taken.
    Act act;
    std::string label;
    // The second text (a key, a folder, a current value, "current", a message); empty for none.
    std::string hint;
};

// One row of the settings picker: the English label, the value shown and what taking it does.
struct SettingRow {
    std::string_view label;
    std::string value;
    Act act;
};

}  // namespace ostrel_tui::pick
