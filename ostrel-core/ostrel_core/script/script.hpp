// What the scripting host needs of the vault: telling scripts from other files, and the switch the host
// turns on around a script's write so that the vault counts the edits it records as a script's.
#pragma once

#include "ostrel_core/paths/kind.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_core::script {

// True when the path's extension is "py" in any ASCII letter case.
using paths::is_script;

// Turns the vault's `script_writing` on for its lifetime (a script's write applied to the vault), and off
// again afterwards. The host creates one around each write call and each answer of a script.
class Writing {
  public:
    explicit Writing(vault::Vault& vault);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

  private:
    vault::Vault& vault_;
};

}  // namespace ostrel_core::script
