// The per-vault settings the vault works with: the template, attachment and unique-note folders and the
// snapshot rhythm.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel_core::vault {

struct Config {
    std::string template_folder = "Templates";
    std::string attachment_folder;
    std::string unique_folder;
    std::uint32_t snap_minutes = 5;
    std::uint32_t snap_days = 7;
    bool snapshots = true;
};

}  // namespace ostrel_core::vault
