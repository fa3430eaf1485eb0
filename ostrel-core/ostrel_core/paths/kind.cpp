#include "ostrel_core/paths/kind.hpp"

#include <string_view>

namespace ostrel_core::paths {

bool is_script(const Path& path) {
    std::string_view ext = path.extension();
    return ext.size() == 2 && (ext[0] == 'p' || ext[0] == 'P') && (ext[1] == 'y' || ext[1] == 'Y');
}

}  // namespace ostrel_core::paths
