// One vault's own preferences in the settings ("vault_prefs"): its three folders, its own git sign-in and
// whatever other keys the entry holds, kept for the programs that wrote them.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "ostrel_core/settings/boxed.hpp"

namespace ostrel_core::settings {

// One of a vault's folder preferences.
enum class VaultFolder : std::uint8_t { Template = 0, Attachment = 1, Unique = 2 };

// The host of a vault's own git sign-in; `refused` when that sign-in was not accepted when last offered.
struct VaultSignIn {
    std::string host;
    bool refused = false;

    friend bool operator==(const VaultSignIn&, const VaultSignIn&) = default;
};

struct VaultPrefs {
    // Absent folders leave the global setting in force for the vault.
    std::optional<std::string> template_folder;
    std::optional<std::string> attachment_folder;
    std::optional<std::string> unique_folder;
    std::optional<VaultSignIn> signin;
    // Every other key of the entry, with its value.
    Boxed<JsonObject> rest;

    std::optional<std::string>& folder(VaultFolder kind);
    const std::optional<std::string>& folder(VaultFolder kind) const;

    // No own folder, no sign-in and no other key: such an entry is not written.
    bool empty() const;

    // The entry's object: the folders that are set, "signin" with "signin_refused" when a sign-in is set,
    // and the other keys.
    nlohmann::json to_value() const;
    // The entry of an object whose known keys have their types (strings for the folders and "signin", true
    // or false for "signin_refused"); none for anything else. A lone "signin_refused" is dropped.
    static std::optional<VaultPrefs> from_value(const nlohmann::json& value);

    friend bool operator==(const VaultPrefs&, const VaultPrefs&);
};

}  // namespace ostrel_core::settings
