/*
 * Copies the folder and snapshot preferences field by field, from the settings into a vault's
 * configuration and back.
 */
#include "ostrel_core/app/config.hpp"

namespace ostrel_core::app {

using settings::VaultFolder;

void take_config(vault::Config& config, const settings::Settings& s) {
    config.template_folder = s.template_folder;
    config.attachment_folder = s.attachment_folder;
    config.unique_folder = s.unique_folder;
    config.snap_minutes = s.snapshot_minutes;
    config.snap_days = s.snapshot_days;
}

// Leaves the snapshot fields alone, so `take_config` has to fill them first; run afterwards, it
// would put the global folders back over the vault's own.
void take_folders(vault::Config& config, const settings::Settings& s, const paths::Path& key) {
    config.template_folder = s.folder_for(key, VaultFolder::Template);
    config.attachment_folder = s.folder_for(key, VaultFolder::Attachment);
    config.unique_folder = s.folder_for(key, VaultFolder::Unique);
}

void keep_config(const vault::Config& config, settings::Settings& s, const std::optional<paths::Path>& key) {
    if (key) {
        s.set_vault_folder(*key, VaultFolder::Template, config.template_folder);
        s.set_vault_folder(*key, VaultFolder::Attachment, config.attachment_folder);
        s.set_vault_folder(*key, VaultFolder::Unique, config.unique_folder);
    } else {
        // A configuration filled by `take_folders` would make one vault's folders the global ones
        // here.
        s.template_folder = config.template_folder;
        s.attachment_folder = config.attachment_folder;
        s.unique_folder = config.unique_folder;
    }
    // Shared by all vaults: 10 minutes kept with one vault's key is what `take_config` next gives
    // any other.
    s.snapshot_minutes = config.snap_minutes;
    s.snapshot_days = config.snap_days;
}

}  // namespace ostrel_core::app
