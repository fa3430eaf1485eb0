/*
 * Finds and sets the folder of one kind for a vault: the vault's own value wins, else the global
 * field is used.
 */
#include "ostrel_core/settings/settings.hpp"

#include <nlohmann/json.hpp>

namespace ostrel_core::settings {

namespace {

const std::string& global_folder(const Settings& s, VaultFolder kind) {
    switch (kind) {
        case VaultFolder::Template:
            return s.template_folder;
        case VaultFolder::Attachment:
            return s.attachment_folder;
        case VaultFolder::Unique:
            break;
    }
    return s.unique_folder;
}

}  // namespace

const std::string& Settings::folder_for(const paths::Path& vault, VaultFolder kind) const {
    if (auto it = vault_prefs.find(vault); it != vault_prefs.end()) {
        if (const auto& own = it->second.folder(kind)) return *own;
    }
    return global_folder(*this, kind);
}

void Settings::set_vault_folder(const paths::Path& vault, VaultFolder kind, std::string_view text) {
    // Text equal to the global folder stores nothing for a vault without its own value, so that
    // vault goes on following later changes of the global one.
    if (folder_for(vault, kind) == text) return;
    vault_prefs[vault].folder(kind) = std::string(text);
}

bool operator==(const Settings&, const Settings&) = default;

}  // namespace ostrel_core::settings
