// One preference change from the settings list, and its application. `Core::pref_into` applies a change with
// `apply_pref` and then writes the settings; the write first copies the core's state back with
// `keep_prefs`, which is how the workspace flags, the language and the folder configuration reach the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/vault/config.hpp"

namespace ostrel_core::settings {

struct Pref {
    struct Reading {
        bool on = false;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    struct Source {
        bool on = false;
        friend bool operator==(const Source&, const Source&) = default;
    };
    struct Readable {
        bool on = false;
        friend bool operator==(const Readable&, const Readable&) = default;
    };
    struct DiffSplit {
        bool on = false;
        friend bool operator==(const DiffSplit&, const DiffSplit&) = default;
    };
    struct GitSuggest {
        bool on = false;
        friend bool operator==(const GitSuggest&, const GitSuggest&) = default;
    };
    struct SmartQuotes {
        bool on = false;
        friend bool operator==(const SmartQuotes&, const SmartQuotes&) = default;
    };
    struct SmartDashes {
        bool on = false;
        friend bool operator==(const SmartDashes&, const SmartDashes&) = default;
    };
    struct TextReplace {
        bool on = false;
        friend bool operator==(const TextReplace&, const TextReplace&) = default;
    };
    // 0 English, anything else German.
    struct Language {
        std::uint64_t value = 0;
        friend bool operator==(const Language&, const Language&) = default;
    };
    struct TemplateFolder {
        std::string text;
        friend bool operator==(const TemplateFolder&, const TemplateFolder&) = default;
    };
    struct AttachmentFolder {
        std::string text;
        friend bool operator==(const AttachmentFolder&, const AttachmentFolder&) = default;
    };
    struct UniqueFolder {
        std::string text;
        friend bool operator==(const UniqueFolder&, const UniqueFolder&) = default;
    };
    struct SnapshotMinutes {
        std::uint32_t value = 0;
        friend bool operator==(const SnapshotMinutes&, const SnapshotMinutes&) = default;
    };
    struct SnapshotDays {
        std::uint32_t value = 0;
        friend bool operator==(const SnapshotDays&, const SnapshotDays&) = default;
    };
    struct Limit {
        content::Limit limit = content::Limit::ViewTextMb;
        std::uint32_t value = 0;
        friend bool operator==(const Limit&, const Limit&) = default;
    };

    std::variant<Reading, Source, Readable, DiffSplit, GitSuggest, SmartQuotes, SmartDashes, TextReplace,
                 Language, TemplateFolder, AttachmentFolder, UniqueFolder, SnapshotMinutes, SnapshotDays,
                 Limit>
        change;

    friend bool operator==(const Pref&, const Pref&) = default;
};

// The snapshot interval a preference may set: 1 to 120 minutes.
std::uint32_t clamp_snapshot_minutes(std::uint32_t minutes);
// The snapshot retention a preference may set: 1 to 365 days.
std::uint32_t clamp_snapshot_days(std::uint32_t days);

// What a preference change acts on in the application core.
struct PrefTarget {
    Settings& settings;
    // The open vault's folder configuration; with no vault open, the one the global keys are kept from.
    vault::Config& config;
    // The workspace's view flags.
    bool& reading;
    bool& source;
};

// Applies one change: the view flags go to the workspace, the language to the UI language flag, the folders
// (trimmed of Unicode white space) and the clamped snapshot numbers to the folder configuration, the other
// flags to the settings; a limit goes to the settings and all seven limits then become the calling thread's
// reading limits.
void apply_pref(const Pref& pref, PrefTarget target);

// The core's state that preferences change, copied into the settings before they are written: "reading",
// "source_mode", "language" (rewritten only when its truth differs from the UI language), the folders (the
// open vault's own through `set_vault_folder`, else the global keys) and the snapshot numbers.
struct PrefState {
    bool reading = false;
    bool source = false;
    const vault::Config& config;
    // The key folder of the open vault; none when no vault is open.
    const std::optional<paths::Path>& vault;
};
void keep_prefs(Settings& settings, const PrefState& state);

}  // namespace ostrel_core::settings
