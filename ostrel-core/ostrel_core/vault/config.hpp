// The per-vault settings the vault works with: the template, attachment and unique-note folders and the
// snapshot rhythm, taken from the application's settings and kept back into them. The vault sees those
// settings only through `ConfigValues` / `ConfigSettings`; the application layer implements them over its
// settings record (`settings::ConfigView` and `settings::ConfigEdit`, settings/vault_config.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {

// One of the three folder settings.
enum class ConfigFolder : std::uint8_t { Template = 0, Attachment = 1, Unique = 2 };

// The settings values a `Config` is taken from (read only).
class ConfigValues {
  public:
    virtual ~ConfigValues() = default;
    // The global folder of that kind (keys "template_folder", "attachment_folder", "unique_folder").
    virtual std::string global_folder(ConfigFolder kind) const = 0;
    // The vault's own folder of that kind from the per-vault preferences ("vault_prefs") under the vault's
    // key; none when the vault has no entry or the entry does not set it.
    virtual std::optional<std::string> vault_folder(const paths::Path& key, ConfigFolder kind) const = 0;
    // Keys "snapshot_minutes" and "snapshot_days".
    virtual std::uint32_t snapshot_minutes() const = 0;
    virtual std::uint32_t snapshot_days() const = 0;
};

// The settings values a `Config` is kept back into.
class ConfigSettings : public ConfigValues {
  public:
    virtual void set_global_folder(ConfigFolder kind, std::string_view text) = 0;
    // Sets the vault's own folder of that kind, making the vault's entry when it has none (the settings'
    // `set_vault_folder`).
    virtual void set_vault_folder(const paths::Path& key, ConfigFolder kind, std::string_view text) = 0;
    virtual void set_snapshot_minutes(std::uint32_t minutes) = 0;
    virtual void set_snapshot_days(std::uint32_t days) = 0;
};

struct Config {
    std::string template_folder = "Templates";
    std::string attachment_folder;
    std::string unique_folder;
    std::uint32_t snap_minutes = 5;
    std::uint32_t snap_days = 7;
    bool snapshots = true;

    std::string& folder(ConfigFolder kind);
    const std::string& folder(ConfigFolder kind) const;

    // The three folders become the global ones, the snapshot numbers the settings' ones; `snapshots` stays.
    void take(const ConfigValues& settings);
    // Each folder becomes the vault's own value where its entry sets one, else the global one; the snapshot
    // numbers stay.
    void take_folders(const ConfigValues& settings, const paths::Path& key);
    // With a key: the three folders become that vault's own (template, attachment, unique, in this order);
    // without one: the global folders. Either way the snapshot numbers go back too.
    void keep(ConfigSettings& settings, const std::optional<paths::Path>& key) const;
};

}  // namespace ostrel_core::vault
