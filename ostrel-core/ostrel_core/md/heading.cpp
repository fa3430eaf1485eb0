/*
 * Grades a line by counting its leading "#" bytes.
 */
#include "ostrel_core/md/heading.hpp"

#include <cstddef>

namespace ostrel_core::md {

int heading_level(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && n < 7 && line[n] == '#') ++n;
    // The count stops at 7, enough to reject longer runs; a bare "##" gives 0 too.
    if (n == 0 || n > 6 || n >= line.size() || line[n] != ' ') return 0;
    return static_cast<int>(n);
}

}  // namespace ostrel_core::md
