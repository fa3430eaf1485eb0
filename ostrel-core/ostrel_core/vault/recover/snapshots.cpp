// The vault's snapshots: where they live for the open vault, taking one after a save, the listing of the
// recovery view, and restoring one into a note.
#include <algorithm>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/snapshots/keeping.hpp"
#include "ostrel_core/snapshots/listing.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vault {

namespace {

snapshots::SnapPlaces places(const Vault& v) {
    if (!v.root) return {};
    snapshots::SnapPlaces places = snapshots::places_of(v.key(), v.other_paths);
    if (const Path* notes = v.folder()) places.notes = *notes;
    return places;
}

snapshots::SnapRules rules(const Vault& v) {
    return {v.config.snapshots, v.config.snap_minutes, v.config.snap_days};
}

}  // namespace

std::optional<Path> Vault::recovery_dir() const {
    if (!root) return std::nullopt;
    return vaults::kept_of(key());
}

std::vector<Path> Vault::recovery_dirs() const {
    return places(*this).all;
}

std::vector<snapshots::Snap> Vault::snapshots(const Path& note) const {
    return snapshots::note_snaps(recovery_dirs(), note);
}

std::optional<Path> Vault::snap_folder(const Path& note) const {
    auto dir = recovery_dir();
    if (!dir) return std::nullopt;
    return snapshots::snap_folder_in(*dir, note);
}

std::optional<Path> Vault::snap_write(const Path& folder, const Path& note, std::string_view text) {
    auto times = snap_times.use();
    const Path* notes = this->folder();
    return snapshots::write_snap(*times, folder, note, text, notes ? fs::copy_mode(*notes / note) : 0600);
}

void Vault::snapshot(const Path& note, std::string_view text) {
    auto times = snap_times.use();
    snapshots::take_snapshot(places(*this), rules(*this), *times, note, text);
}

void Vault::snapshot_all(const std::vector<std::pair<Path, std::string_view>>& saved, std::size_t threads) {
    const snapshots::SnapRules now_rules = rules(*this);
    if (saved.empty() || !now_rules.on) return;
    const snapshots::SnapPlaces now_places = places(*this);
    // A snapshot reads and sets only its own note's time: each thread works on a copy of that one entry.
    std::vector<snapshots::SnapTimes> own(saved.size());
    {
        auto times = snap_times.use();
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (auto it = times->find(saved[i].first); it != times->end()) own[i].insert(*it);
        }
    }
    sys::for_each_index(saved.size(), threads, [&](std::size_t i) {
        snapshots::take_snapshot(now_places, now_rules, own[i], saved[i].first, saved[i].second);
    });
    auto times = snap_times.use();
    for (const snapshots::SnapTimes& one : own) {
        for (const auto& [note, time] : one) times->insert_or_assign(note, time);
    }
}

std::vector<Path> Vault::legacy_readings(std::string_view name) const {
    std::vector<Path> all;
    all.reserve(notes.size() + files.size());
    for (const note::Note& n : notes) all.push_back(n.path);
    all.insert(all.end(), files.begin(), files.end());
    return snapshots::legacy_readings_of(name, all);
}

std::vector<snapshots::SnapEntry> Vault::snap_entries(const std::optional<std::string>& name) const {
    return snapshots::entries_in(recovery_dirs(), name,
                                 [this](std::string_view text) { return legacy_readings(text); });
}

std::vector<snapshots::SnapEntry> Vault::snapshot_files() const {
    return snap_entries(std::nullopt);
}

}  // namespace ostrel_core::vault
