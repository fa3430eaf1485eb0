// Keeping one unsaved text somewhere it survives the program: as an unsaved draft beside the note, or as a
// snapshot in the note's snapshot folder. A copy counts only once it reads back from the disk exactly as
// the text, from a place the user will look at: a draft the vault does not show, or a snapshot folder the
// recovery listing gives to another note, would keep the text where nobody finds it.
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/listing.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/vaults/area.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view kNotShown = "a draft next to it would not be shown in the vault";

std::unexpected<fs::Error> not_shown() {
    return std::unexpected(fs::Error::own(fs::ErrorKind::Other, std::string(i18n::tr(kNotShown))));
}

}  // namespace

fs::Result<Path> Vault::draft_kept(const Path& note, std::string_view text, std::string_view label) {
    const Path* base = folder();
    if (!base || !paths::inside(note)) return not_shown();
    Path name = spare(note, label);
    Path dir = name.parent();
    if (!dir.empty() && note::reached(*base, dir) != true) return not_shown();
    if (!note::entry_count(*base / dir)) return not_shown();
    // The same text kept before (the program left this vault and came back) is found, not written again.
    for (const Path& taken : spares_taken(note, label)) {
        if (draft_found(*base / taken, text)) return *base / taken;
    }
    Path full = *base / name;
    // Written in the folder where the scan saw the note, never into what is at its name now.
    auto place = reach_entry(name, Actor::User);
    if (!place) return std::unexpected(place.error());
    // The draft reaches no more users than the note does.
    if (auto written = fs::write_copy(place->at(), text, fs::copy_mode(*base / note)); !written) {
        return std::unexpected(written.error());
    }
    if (!draft_found(full, text)) return not_shown();
    return full;
}

bool Vault::draft_found(const Path& draft, std::string_view text) const {
    const Path* base = folder();
    if (!base) return false;
    std::optional<Path> rel = paths::moved(draft, *base, Path());
    if (!rel || rel->empty()) return false;
    auto bytes = vaults::read_capped(draft, std::string::npos);
    if (!bytes || *bytes != text) return false;
    return note::reached(*base, *rel) == false;
}

std::optional<Path> Vault::snap_kept(const Path& note, std::string_view text) {
    std::optional<Path> dir = snap_folder(note);
    if (!dir || !snap_folder_found(note, *dir)) return std::nullopt;
    std::vector<snapshots::Snap> existing = snapshots::snaps_in({*dir});
    if (!existing.empty() && snapshots::snap_holds(existing.front().path, text)) return existing.front().path;
    std::optional<Path> made = snap_write(*dir, note, text);
    if (!made || !snap_found(note, *made, text)) return std::nullopt;
    return made;
}

recover::SnapOutcome Vault::keep_snapshot(const Path& note, std::string_view text) {
    if (!config.snapshots) return recover::SnapOutcome::SnapshotsOff;
    return snap_kept(note, text) ? recover::SnapOutcome::Kept : recover::SnapOutcome::NotKept;
}

bool Vault::snap_found(const Path& note, const Path& copy, std::string_view text) const {
    std::optional<Path> recovery = recovery_dir();
    if (!recovery || !copy.has_parent()) return false;
    Path dir = *recovery / Path(snapshots::snap_key(note.bytes()).name);
    if (!(copy.parent() == dir) || !snap_folder_found(note, dir)) return false;
    bool listed = false;
    for (const snapshots::Snap& snap : snapshots::snaps_in({dir})) {
        if (snap.path == copy) {
            listed = true;
            break;
        }
    }
    return listed && snapshots::snap_holds(copy, text);
}

bool Vault::snap_folder_found(const Path& note, const Path& folder) const {
    bool given = false;
    for (const snapshots::SnapEntry& entry : snap_entries(snapshots::snap_key(note.bytes()).name)) {
        if (entry.unclear || entry.notes.size() != 1 || !(entry.notes.front() == note)) continue;
        for (const Path& f : entry.folders) given = given || f == folder;
    }
    return given && note::entry_count(folder).has_value();
}

}  // namespace ostrel_core::vault
