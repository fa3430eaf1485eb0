// Taking snapshots after a save: where a note's snapshot folder is, writing one snapshot file without ever
// replacing one, and the rules of when a snapshot is due and which old ones go. The vault's methods
// (`Vault::snapshot` and its neighbours) hand in what they know of the open vault; nothing here keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/snapshots/files.hpp"

namespace ostrel_core::snapshots {

// The Unix seconds of each note's newest snapshot seen so far, by vault-relative path.
using SnapTimes = std::unordered_map<Path, std::uint64_t>;

// Where the open vault keeps snapshots: its own recovery folder (none: no snapshots are written) and every
// recovery folder searched, its own first.
struct SnapPlaces {
    std::optional<Path> own;
    std::vector<Path> all;
    // The folder the notes lie in: a snapshot gets its note's permission bits (owner-only without it).
    std::optional<Path> notes;
};

// The snapshot settings of the vault.
struct SnapRules {
    bool on = true;
    std::uint32_t minutes = 5;
    std::uint32_t days = 7;
};

// The recovery folders searched for a vault: `kept_of` of its key path, then of each other path, each
// folder once; paths without a recovery folder are passed over.
SnapPlaces places_of(const std::optional<Path>& key, const std::vector<Path>& other_paths);

// Every snapshot of the note over the recovery folders, newest first. A shortened folder counts only when
// its "path" file names the note.
std::vector<Snap> note_snaps(const std::vector<Path>& recovery_dirs, const Path& note);
// The note's snapshot folder in `recovery_dir`, made owner-only when missing (the recovery folder is made
// owner-only too); none when it cannot be made, is a
// symbolic link, or (shortened) belongs to another note.
std::optional<Path> snap_folder_in(const Path& recovery_dir, const Path& note);
// Writes the text as <folder>/<now>.md with the permission bits `mode` (`fs::write_copy`), taking the
// next second while a name is taken; records the time in `times`. None on any other error.
std::optional<Path> write_snap(SnapTimes& times, const Path& folder, const Path& note, std::string_view text,
                               unsigned mode);
// Takes a snapshot of a just-saved note when one is due (interval passed, text changed since the newest),
// then deletes the note's snapshots in the own recovery folder older than the days to keep.
void take_snapshot(const SnapPlaces& places, const SnapRules& rules, SnapTimes& times, const Path& note,
                   std::string_view text);
// Keeps the text a save is about to replace as a snapshot first, unless the newest snapshot holds it
// already (or it is empty): a text this program read but did not write, such as the note as it was before
// its first change here, is otherwise in no snapshot once the save is done. Taken whatever the interval
// says; old snapshots go as after any snapshot, and the time counts as the note's newest. True when the
// newest snapshot holds the text now.
bool keep_replaced(const SnapPlaces& places, const SnapRules& rules, SnapTimes& times, const Path& note,
                   std::string_view text);

}  // namespace ostrel_core::snapshots
