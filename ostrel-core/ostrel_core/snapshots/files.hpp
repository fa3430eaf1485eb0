// Snapshot files: "<seconds>.md" files in a note's snapshot folder, each the full text of the note at that
// moment, and the "path" file of a shortened folder. Nothing here follows a symbolic link: the recovery
// area is shared with other programs and must not lead reads or deletes elsewhere.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::snapshots {

using paths::Path;

// One snapshot file and the Unix seconds of its name.
struct Snap {
    Path path;
    std::int64_t time = 0;

    friend bool operator==(const Snap&, const Snap&) = default;
};

// The file's metadata when it is a regular file in a real folder (neither of them a symbolic link).
std::optional<struct stat> snapshot_meta(const Path& file);
// The snapshot's text; "not a snapshot file" when `snapshot_meta` refuses it, else open, read and UTF-8
// errors.
fs::Result<std::string> read_snap(const Path& file);
// Whether the file is a snapshot file (`snapshot_meta`) whose bytes are exactly `text`; false on any error.
bool snap_holds(const Path& file, std::string_view text);
// The bytes of the folder's "path" file (at most 65536 bytes, not through a link); none otherwise.
std::optional<std::string> snap_said(const Path& folder);
// The Unix seconds a snapshot file name stands for: "<n>.md" with n written as `n` writes itself.
std::optional<std::int64_t> snap_time(std::string_view name);
// The snapshots in the folders (each a real folder, not a link), newest first; equal times keep their
// listing order.
std::vector<Snap> snaps_in(const std::vector<Path>& folders);

}  // namespace ostrel_core::snapshots
