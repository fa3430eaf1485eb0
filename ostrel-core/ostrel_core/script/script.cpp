/*
 * The flag is set and cleared, not counted, so two guards on one vault must not overlap: the first
 * to end turns it off.
 */
#include "ostrel_core/script/script.hpp"

#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::script {

Writing::Writing(vault::Vault& vault) : vault_(vault) {
    vault_.script_writing = true;
}

Writing::~Writing() {
    vault_.script_writing = false;
}

}  // namespace ostrel_core::script
