// An editable line of text: the text, the cursor as a character index, and whether the text is a
// prefilled one that the first key replaces or clears.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel_tui::pick {

struct Field {
    std::string text;
    std::size_t cursor = 0;
    bool fresh = false;
};

}  // namespace ostrel_tui::pick
