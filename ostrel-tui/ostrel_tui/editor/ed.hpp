// The editor of one open text (a note or a script tab) as the shell keeps it per tab: the vault path it
// edits, the revision of the text it last took, whether the tab shows it, and its cursor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::editor {

struct Ed {
    ostrel_core::paths::Path path;
    std::uint64_t rev = 0;
    bool editing = false;
    // The cursor: a 0-based line and a column within it.
    std::size_t line = 0;
    std::size_t column = 0;
};

}  // namespace ostrel_tui::editor
