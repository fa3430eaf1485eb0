// Carrying the folder and snapshot preferences between the settings and the open vault's configuration.
#pragma once

#include <optional>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/vault/config.hpp"

namespace ostrel_core::app {

// The global folders and the snapshot rhythm of the settings.
void take_config(vault::Config& config, const settings::Settings& s);
// The folders in force for the vault with the key path (its own, else the global ones).
void take_folders(vault::Config& config, const settings::Settings& s, const paths::Path& key);
// With a key, the folders become that vault's own preferences (where they differ from what is in force);
// without one, the global folders. The snapshot rhythm goes into the global keys in both cases.
void keep_config(const vault::Config& config, settings::Settings& s, const std::optional<paths::Path>& key);

}  // namespace ostrel_core::app
