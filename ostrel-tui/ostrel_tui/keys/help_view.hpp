// The key help as the views draw it: the table's help groups under the views' names of the contexts.
#pragma once

#include <cstddef>

#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::keys {

views::KeyHelp help_view(std::size_t scroll);

}  // namespace ostrel_tui::keys
