/*
 * Converts the preferences of one vault to and from a JSON object. Keys that `from_value` does not
 * know go into `rest`, and `to_value` starts from `rest`, so they survive a load and save.
 */
#include "ostrel_core/settings/vault_prefs.hpp"

#include <nlohmann/json.hpp>

namespace ostrel_core::settings {

namespace {

// The two arrays are matched by index, so a key and its folder must keep the same position in
// both.
constexpr std::string_view kFolderKeys[] = {"template_folder", "attachment_folder", "unique_folder"};
constexpr VaultFolder kFolders[] = {VaultFolder::Template, VaultFolder::Attachment, VaultFolder::Unique};

}  // namespace

std::optional<std::string>& VaultPrefs::folder(VaultFolder kind) {
    switch (kind) {
        case VaultFolder::Template:
            return template_folder;
        case VaultFolder::Attachment:
            return attachment_folder;
        case VaultFolder::Unique:
            break;
    }
    return unique_folder;
}

const std::optional<std::string>& VaultPrefs::folder(VaultFolder kind) const {
    // Casting const away is harmless here, as the other overload only selects a member and changes
    // nothing.
    return const_cast<VaultPrefs&>(*this).folder(kind);
}

bool VaultPrefs::empty() const {
    return !template_folder && !attachment_folder && !unique_folder && !signin && rest->empty();
}

nlohmann::json VaultPrefs::to_value() const {
    nlohmann::json out(*rest);
    for (std::size_t i = 0; i < 3; ++i) {
        if (const auto& value = folder(kFolders[i])) out[std::string(kFolderKeys[i])] = *value;
    }
    if (signin) {
        out["signin"] = signin->host;
        out["signin_refused"] = signin->refused;
    }
    return out;
}

// One known key with the wrong type rejects the whole object, not just that entry.
std::optional<VaultPrefs> VaultPrefs::from_value(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    VaultPrefs prefs;
    std::optional<std::string> host;
    bool refused = false;
    for (const auto& [key, item] : value.items()) {
        bool known = false;
        for (std::size_t i = 0; i < 3; ++i) {
            if (key != kFolderKeys[i]) continue;
            if (!item.is_string()) return std::nullopt;
            prefs.folder(kFolders[i]) = item.get<std::string>();
            known = true;
        }
        if (known) continue;
        if (key == "signin") {
            if (!item.is_string()) return std::nullopt;
            host = item.get<std::string>();
        } else if (key == "signin_refused") {
            if (!item.is_boolean()) return std::nullopt;
            refused = item.get<bool>();
        } else {
            prefs.rest->emplace(key, item);
        }
    }
    // Host and flag are gathered separately and joined after the loop, so key order does not
    // matter. A "signin_refused" without "signin" is dropped.
    if (host) prefs.signin = VaultSignIn{std::move(*host), refused};
    return prefs;
}

bool operator==(const VaultPrefs&, const VaultPrefs&) = default;

}  // namespace ostrel_core::settings
