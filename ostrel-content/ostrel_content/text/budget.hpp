// How far a pretty form may grow beyond its text before the text is shown as it is.
#pragma once

#include <cstddef>

namespace ostrel_content::text {

// Indents grow with depth, so a hostile file of nothing but opening brackets or tags would otherwise make
// a form the square of its size. Real files stay far below this.
constexpr std::size_t pretty_budget(std::size_t text_size) {
    return 16 * text_size + (std::size_t{1} << 20);
}

}  // namespace ostrel_content::text
