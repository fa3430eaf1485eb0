/*
 * Decides when a note's text becomes a snapshot file, writes it and removes outdated ones.
 * `take_snapshot` respects the interval and `keep_replaced` does not; both hand the snapshots they
 * listed beforehand to `write_and_prune`, so the new file is not among those considered for
 * deletion. Snapshots are looked for in all of `places.all` but written and deleted only under
 * `places.own`. The caller's `times` map carries each note's newest known time from call to call.
 */
#include "ostrel_core/snapshots/keeping.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/area.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::snapshots {

SnapPlaces places_of(const std::optional<Path>& key, const std::vector<Path>& other_paths) {
    SnapPlaces places;
    // Without a key path the other paths are not searched either.
    if (!key) return places;
    places.own = vaults::kept_of(*key);
    if (places.own) places.all.push_back(*places.own);
    for (const Path& other : other_paths) {
        auto dir = vaults::kept_of(other);
        if (dir && std::find(places.all.begin(), places.all.end(), *dir) == places.all.end()) {
            places.all.push_back(std::move(*dir));
        }
    }
    return places;
}

std::vector<Snap> note_snaps(const std::vector<Path>& recovery_dirs, const Path& note) {
    FolderName key = snap_key(note.bytes());
    std::vector<Path> candidates;
    for (const Path& dir : recovery_dirs) {
        Path folder = dir / Path(key.name);
        // A shortened name does not hold the whole path, so the "path" file has to tell whose
        // folder this is.
        if (key.shortened && snap_said(folder) != note.bytes()) continue;
        candidates.push_back(std::move(folder));
    }
    return snaps_in(candidates);
}

std::optional<Path> snap_folder_in(const Path& recovery_dir, const Path& note) {
    FolderName key = snap_key(note.bytes());
    Path folder = recovery_dir / Path(key.name);
    if (!vaults::make_private_folders(folder)) return std::nullopt;
    vaults::keep_private(recovery_dir);
    if (key.shortened) {
        // Never replacing: a "path" file already there says whose folder this is.
        (void)fs::write_whole(folder / "path", note.bytes(), false);
        // Reading back settles what the ignored result leaves open: a "path" file that was already
        // there is fine if it names this note, and a missing or different one rules the folder
        // out.
        if (snap_said(folder) != note.bytes()) return std::nullopt;
    }
    return folder;
}

std::optional<Path> write_snap(SnapTimes& times, const Path& folder, const Path& note, std::string_view text,
                               unsigned mode) {
    std::int64_t t = clock::unix_now();
    // With 100.md and 101.md taken, a call at second 100 writes 102.md and records 102, so a
    // recorded time can lie ahead of the clock.
    for (;; ++t) {
        Path file = folder / (std::to_string(t) + ".md");
        auto written = fs::write_copy(file, text, mode);
        if (written) {
            times[note] = static_cast<std::uint64_t>(t);
            return file;
        }
        // The test for the largest value stops the loop before `++t` could overflow.
        if (written.error().kind() != fs::ErrorKind::AlreadyExists || t == INT64_MAX) return std::nullopt;
    }
}

namespace {

// Writes the text as a new snapshot of the note in the own recovery folder, then deletes the note's
// snapshots of `existing` there that are older than the days to keep.
// False when no snapshot could be written.
bool write_and_prune(const SnapPlaces& places, const SnapRules& rules, SnapTimes& times, const Path& note,
                     std::string_view text, const std::vector<Snap>& existing, std::int64_t now) {
    if (!places.own) return false;
    auto folder = snap_folder_in(*places.own, note);
    if (!folder) return false;
    const unsigned mode = places.notes ? fs::copy_mode(*places.notes / note) : 0600;
    // Leaving here means that no old snapshot is deleted unless a new one was written.
    if (!write_snap(times, *folder, note, text, mode)) return false;

    // Widened before multiplying, since the product could exceed 32 bits. With 7 days the limit is
    // 604800 s: a snapshot exactly that old stays, one a second older goes.
    const std::int64_t keep = static_cast<std::int64_t>(rules.days) * 86400;
    for (const Snap& snap : existing) {
        // Only the vault's own folder is cleaned: other paths' folders may belong to another setup.
        if (now - snap.time <= keep || !snap.path.starts_with(*places.own)) continue;
        // Looked at again because the listing may be out of date: a folder replaced by a link
        // since then would lead the deletion elsewhere.
        if (!snapshot_meta(snap.path)) continue;
        (void)fs::calls().unlink(snap.path.bytes().c_str());
    }
    return true;
}

// Whether the newest of the snapshots holds the text, compared as it is read.
bool newest_holds(const std::vector<Snap>& existing, std::string_view text) {
    // Text that is not valid UTF-8 does not count as held even when the bytes match. This test
    // runs last, so a mismatch skips it.
    return !existing.empty() && snap_holds(existing.front().path, text) && text::is_valid_utf8(text);
}

}  // namespace

void take_snapshot(const SnapPlaces& places, const SnapRules& rules, SnapTimes& times, const Path& note,
                   std::string_view text) {
    if (!rules.on) return;
    const std::int64_t now = clock::unix_now();
    // With 5 minutes and a newest snapshot at second 1000, saves up to second 1299 are passed over
    // and one at 1300 goes on.
    const std::int64_t interval = static_cast<std::int64_t>(rules.minutes) * 60;
    // Saves within the interval cost no folder listing.
    if (auto known = times.find(note);
        known != times.end() && now - static_cast<std::int64_t>(known->second) < interval) {
        return;
    }
    std::vector<Snap> existing = note_snaps(places.all, note);
    if (!existing.empty()) {
        const Snap& newest = existing.front();
        // The listing may know more than the map, such as on a note's first save here or after
        // another program's snapshot. If the text turns out unchanged, this older time stays, so
        // the next save lists and compares again.
        times[note] = static_cast<std::uint64_t>(newest.time);
        if (now - newest.time < interval) return;
        if (newest_holds(existing, text)) return;
    }
    (void)write_and_prune(places, rules, times, note, text, existing, now);
}

bool keep_replaced(const SnapPlaces& places, const SnapRules& rules, SnapTimes& times, const Path& note,
                   std::string_view text) {
    if (!rules.on || text.empty()) return false;
    // `times` is not consulted here, as the text may need keeping even right after a snapshot.
    std::vector<Snap> existing = note_snaps(places.all, note);
    if (!existing.empty()) {
        times[note] = static_cast<std::uint64_t>(existing.front().time);
        if (newest_holds(existing, text)) return true;
    }
    return write_and_prune(places, rules, times, note, text, existing, clock::unix_now());
}

}  // namespace ostrel_core::snapshots
