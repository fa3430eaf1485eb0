/*
 * Moves folder settings and snapshot numbers between a Config and the application's settings, with
 * every folder access going through one lookup from kind to member.
 */
#include "ostrel_core/vault/config.hpp"

#include <array>

namespace ostrel_core::vault {

namespace {

// The loops in take, take_folders and keep run over this list, so a kind left out is neither read
// nor written back.
constexpr std::array kFolders{ConfigFolder::Template, ConfigFolder::Attachment, ConfigFolder::Unique};

// C is deduced as Config or const Config, so both folder overloads share this switch.
template <class C>
auto& folder_of(C& config, ConfigFolder kind) {
    switch (kind) {
        case ConfigFolder::Attachment:
            return config.attachment_folder;
        case ConfigFolder::Unique:
            return config.unique_folder;
        case ConfigFolder::Template:
            break;
    }
    // Template and any value outside the enum end here, so a reference is always returned.
    return config.template_folder;
}

}  // namespace

std::string& Config::folder(ConfigFolder kind) {
    return folder_of(*this, kind);
}

const std::string& Config::folder(ConfigFolder kind) const {
    return folder_of(*this, kind);
}

void Config::take(const ConfigValues& settings) {
    for (ConfigFolder kind : kFolders) folder(kind) = settings.global_folder(kind);
    snap_minutes = settings.snapshot_minutes();
    snap_days = settings.snapshot_days();
}

void Config::take_folders(const ConfigValues& settings, const paths::Path& key) {
    for (ConfigFolder kind : kFolders) {
        std::optional<std::string> own = settings.vault_folder(key, kind);
        // Only an absent value falls back to the global folder; one set to empty text is kept.
        folder(kind) = own ? std::move(*own) : settings.global_folder(kind);
    }
}

void Config::keep(ConfigSettings& settings, const std::optional<paths::Path>& key) const {
    for (ConfigFolder kind : kFolders) {
        if (key) {
            settings.set_vault_folder(*key, kind, folder(kind));
        } else {
            settings.set_global_folder(kind, folder(kind));
        }
    }
    settings.set_snapshot_minutes(snap_minutes);
    settings.set_snapshot_days(snap_days);
}

}  // namespace ostrel_core::vault
