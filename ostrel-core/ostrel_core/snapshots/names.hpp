// Names of snapshot folders: a note's vault-relative path encoded into one folder name that names exactly
// that path, shortened with a hash when too long for the file system. The window edition reads and writes
// the same folders, so these names are produced bit for bit. Also the names of an earlier version, which
// are only read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::snapshots {

using paths::Path;

// A folder name and whether it was shortened (a shortened folder holds a "path" file naming its note).
struct FolderName {
    std::string name;
    bool shortened = false;

    friend bool operator==(const FolderName&, const FolderName&) = default;
};

// The path bytes as one folder name: "/" becomes "%00", "%" "%25", "\" "%5C", U+FFFD "%EF%BF%BD", each
// byte that is not UTF-8 "%" and two upper-case hexadecimal digits; everything else stays.
std::string snap_name(std::string_view path_bytes);
// A name of at most 255 bytes as it is; a longer one cut to at most 230 bytes at a character boundary,
// followed by "~" and the 16 hexadecimal digits of its FNV-1a hash.
FolderName short_key(std::string name);
FolderName snap_key(std::string_view path_bytes);
// The earlier version's name: the vault text with "%" as "%25", then "/" as "%2F" (before shortening).
std::string legacy_name(const Path& path);
// Whether a legacy text holds "/" or U+FFFD, so that it cannot be traced back to one path.
bool legacy_unclear(std::string_view text);
// The path bytes whose `snap_name` is exactly `name`; none for any name `snap_name` would not produce.
std::optional<std::string> snap_rel(std::string_view name);

}  // namespace ostrel_core::snapshots
