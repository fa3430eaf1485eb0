// The settings record seen as the source and the store of a vault's `Config`: the application core takes a
// vault's folders and snapshot numbers with `Config::take(ConfigView(settings))` and
// `Config::take_folders(ConfigView(settings), vault.key())`, and writes them back with
// `Config::keep(ConfigEdit(settings), key)`.
#pragma once

#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/vault/config.hpp"

namespace ostrel_core::settings {

// Reads "template_folder", "attachment_folder", "unique_folder", "vault_prefs", "snapshot_minutes" and
// "snapshot_days" of the settings it borrows.
class ConfigView final : public vault::ConfigValues {
  public:
    explicit ConfigView(const Settings& settings) : read_(settings) {}

    std::string global_folder(vault::ConfigFolder kind) const override;
    std::optional<std::string> vault_folder(const paths::Path& key, vault::ConfigFolder kind) const override;
    std::uint32_t snapshot_minutes() const override { return read_.snapshot_minutes; }
    std::uint32_t snapshot_days() const override { return read_.snapshot_days; }

  private:
    const Settings& read_;
};

// Reads as `ConfigView` does, and writes those keys of the settings it borrows (a vault's own folder
// through `Settings::set_vault_folder`, which leaves a value already in force alone).
class ConfigEdit final : public vault::ConfigSettings {
  public:
    explicit ConfigEdit(Settings& settings) : view_(settings), write_(settings) {}

    std::string global_folder(vault::ConfigFolder kind) const override { return view_.global_folder(kind); }
    std::optional<std::string> vault_folder(const paths::Path& key, vault::ConfigFolder kind) const override {
        return view_.vault_folder(key, kind);
    }
    std::uint32_t snapshot_minutes() const override { return view_.snapshot_minutes(); }
    std::uint32_t snapshot_days() const override { return view_.snapshot_days(); }

    void set_global_folder(vault::ConfigFolder kind, std::string_view text) override;
    void set_vault_folder(const paths::Path& key, vault::ConfigFolder kind, std::string_view text) override;
    void set_snapshot_minutes(std::uint32_t minutes) override { write_.snapshot_minutes = minutes; }
    void set_snapshot_days(std::uint32_t days) override { write_.snapshot_days = days; }

  private:
    ConfigView view_;
    Settings& write_;
};

}  // namespace ostrel_core::settings
