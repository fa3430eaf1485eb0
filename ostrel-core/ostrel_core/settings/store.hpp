// The settings store: loads settings.json at start with its fallbacks (the older "app.ron", then the
// defaults) and writes it so that several programs can share it. Every write holds the settings lock,
// reads the file again, merges three ways against the text this program last read or wrote (`base`),
// keeps a damaged file aside before replacing it, refuses to write over a file of a newer format or one it
// cannot read, and writes owner-only, beside the file and renamed over it.
//
// Use: `Store store{dir}; auto [settings, origin] = store.load();` once at start (show `origin.warning()`),
// then `store.save_within(settings, wait)` whenever the settings changed (`Writing` schedules the retries).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/settings/seen.hpp"
#include "ostrel_core/settings/settings.hpp"

namespace ostrel_core::settings {

// How the load came by the settings.
struct Origin {
    // settings.json was read cleanly.
    struct Read {
        friend bool operator==(const Read&, const Read&) = default;
    };
    // settings.json was missing and app.ron was converted (and written as settings.json).
    struct Converted {
        friend bool operator==(const Converted&, const Converted&) = default;
    };
    // Neither file was there.
    struct Defaults {
        friend bool operator==(const Defaults&, const Defaults&) = default;
    };
    // settings.json was no JSON object (problems empty) or had values that could not be read; `kept` is
    // where its bytes were kept aside, none when that failed.
    struct Damaged {
        std::vector<std::string> problems;
        std::optional<paths::Path> kept;
        friend bool operator==(const Damaged&, const Damaged&) = default;
    };
    // settings.json exists but could not be read from disk.
    struct Unreadable {
        std::string error;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    // settings.json has a format above this program's.
    struct Newer {
        std::uint64_t version = 0;
        friend bool operator==(const Newer&, const Newer&) = default;
    };

    std::variant<Read, Converted, Defaults, Damaged, Unreadable, Newer> kind;

    // The start warning ("Quondel: …", English, untranslated); none for a clean start.
    std::optional<std::string> warning() const;

    friend bool operator==(const Origin&, const Origin&) = default;
};

struct Loaded {
    Settings settings;
    Origin origin;
};

// What a save did.
enum class Saved : std::uint8_t {
    Written,    // the file now holds the (merged) settings
    Unchanged,  // nothing needed writing
    Busy,       // another program held the lock for the whole wait; nothing was done
};

// The files of the settings folder.
inline constexpr std::string_view kSettingsName = "settings.json";
inline constexpr std::string_view kLegacyName = "app.ron";
// A settings file above this size is not read (and so never written over).
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{64} << 20;

struct Store {
    paths::Path dir;
    // The text of settings.json as this program last read or wrote its own settings: the base of the merge.
    std::optional<std::string> base;
    // The file is known to hold what `base` says.
    bool in_step = false;
    // The file could not be read or has a newer format: while the settings equal `base`, nothing is written.
    bool blocked = false;
    // The file as last read or written, so that a save reads only the members another program changed.
    SeenFile seen;

    explicit Store(paths::Path folder) : dir(std::move(folder)) {}

    // Reads the settings with their fallbacks. Never fails; what went wrong is in the origin. Takes no lock
    // except to keep a damaged file aside; a converted app.ron is written at once.
    Loaded load();

    // Writes the settings, waiting at most `wait` for the lock (zero: one try).
    [[nodiscard]] fs::Result<Saved> save_within(const Settings& settings, std::chrono::milliseconds wait);

    // Keeps the bytes of a damaged settings.json as "settings.json.damaged" or "settings.json.damaged.1" …
    // ".9" in `folder` (0600, never replacing; a copy with the same bytes is reused). Gives its path.
    [[nodiscard]] static fs::Result<paths::Path> keep_aside(const paths::Path& folder,
                                                            std::string_view bytes);
};

// The bytes of a regular file (symbolic links followed), at most `kMaxSettingsBytes`.
[[nodiscard]] fs::Result<std::string> read_bytes(const paths::Path& path);

// Makes the file readable and writable by its owner only, creating it empty (0600) when it is missing.
[[nodiscard]] fs::Status owner_alone(const paths::Path& path);

// The settings folder, <data folder>/Quondel, and the older programs' folder beside it,
// <data folder>/Velmar; none without a home folder.
std::optional<paths::Path> data_dir();
std::optional<paths::Path> old_data_dir();

// Copies "app.ron" of the older settings folder into the new one when the new one has none; every failure
// is ignored and nothing else of the older folder is touched.
void adopt_old_name(const paths::Path& old_dir, const paths::Path& new_dir);

}  // namespace ostrel_core::settings
