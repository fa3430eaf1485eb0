#include "ostrel_core/script/script.hpp"

#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::script {

bool is_script(const paths::Path& path) {
    std::string_view ext = path.extension();
    return ext.size() == 2 && (ext[0] == 'p' || ext[0] == 'P') && (ext[1] == 'y' || ext[1] == 'Y');
}

Writing::Writing(vault::Vault& vault) : vault_(vault) {
    vault_.script_writing = true;
}

Writing::~Writing() {
    vault_.script_writing = false;
}

}  // namespace ostrel_core::script
