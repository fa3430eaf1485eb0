/*
 * Setting bit 0x20 folds ASCII capitals, so "PY", "Py" and "py" all pass the two-byte comparison.
 */
#include "ostrel_core/script/is_script.hpp"

namespace ostrel_core::script {

bool is_script(const paths::Path& path) {
    std::string_view ext = path.extension();
    return ext.size() == 2 && (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'y';
}

}  // namespace ostrel_core::script
