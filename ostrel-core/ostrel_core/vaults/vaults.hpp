// Known vaults and the paths a vault folder is reached under. A vault path need not be the folder's real
// path (a symbolic link, a second name); binding records in the recovery area say which real folder a vault
// path belongs to. Also: the recovery folder of a path (`kept_name`, a shared on-disk name), the list of
// known vaults, new vault folders and the link that opens a file of a vault from outside.
// Disk errors never escape: they become none, an empty list or no record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vaults {

using paths::Path;

// The settings folder (none without a home folder) and its recovery area.
std::optional<Path> settings_dir();
std::optional<Path> recovery_area();

// The 16 lower-case hexadecimal digits of the path's key: SipHash-1-3 (keys zero) over the path's
// components run together and their mixed lengths. Byte-exact and case-sensitive; "/a/b", "a//b/" and
// "a/./b" share a key. The path itself is hashed, never its canonical form.
std::string kept_name(const Path& path);
// <settings folder>/recovery/<key>; none without a settings folder. Nothing is created.
std::optional<Path> kept_of(const Path& path);

// A binding record: the real folder and the vault path bound to it.
struct Binding {
    Path vault;
    Path real;

    friend bool operator==(const Binding&, const Binding&) = default;
};
// Reads a binding record file (a regular file, not followed through a link, at most 131072 bytes: the real
// path, a NUL, the vault path). None for anything else, and for any error.
std::optional<Binding> read_bound(const Path& record);
// The real folder the vault path is bound to; none without a record; the empty path when the record's slot
// holds something that is not this vault path's record (treat it as bound to another folder).
std::optional<Path> bound(const Path& vault);
// Records the binding unless one exists (never replacing a record), then reads it back: the real path now
// recorded (a concurrent writer's record wins), the empty path for a foreign record, none when nothing
// could be written.
std::optional<Path> bind(const Path& vault, const Path& real);
// The vault paths whose records bind them to `real`, sorted; records under a file name other than their
// own key are passed over.
std::vector<Path> bound_to(const Path& real);

// The canonical path (links resolved); none when it cannot be found.
std::optional<Path> real(const Path& path);
// The path under which the folder `given` (canonical path `real_path`) is entered as a vault.
Path spelled(const std::vector<Path>& known, const Path& given, const Path& real_path);
// The known paths (then `extra`) whose folder name equals `name` ignoring ASCII case, each once.
std::vector<Path> named(const std::vector<Path>& known, const std::optional<Path>& extra,
                        std::string_view name);
// Adds a path to the known vaults unless it is there, keeping the list sorted by lower-cased vault name.
void remember(std::vector<Path>& known, const Path& path);
// Creates the vault folder parent/<name> (name trimmed, "/", ":" and "\" made "-"); an existing folder is
// fine. None for an empty name, for "." and "..", or when the folder cannot be made.
std::optional<Path> make(const Path& parent, std::string_view name);
// Splits a path recorded under a vault key root into the key path (the root, or the root with the NUL
// component of a linked vault) and the vault-relative rest; none when the path is not under the root.
std::optional<std::pair<Path, Path>> kept_file(const Path& root, const Path& path);
// The link that opens `file` of the vault from outside: "quondel://open?vault=…&file=…&exact=…".
std::string uri_for(const std::optional<Path>& vault, const std::vector<Path>& known, const Path& file);

}  // namespace ostrel_core::vaults
