// The vault's snapshots: where they live for the open vault, taking one after a save, the listing of the
// recovery view, and restoring one into a note.
#include <algorithm>
#include <functional>
#include <string_view>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/snapshots/keeping.hpp"
#include "ostrel_core/snapshots/listing.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vault {

namespace {

// With no root the result is empty, so recovery_dirs() then lists nothing. The open folder is
// filled in separately, because places_of() is given only the key and the other paths.
snapshots::SnapPlaces places(const Vault& v) {
    if (!v.root) return {};
    snapshots::SnapPlaces places = snapshots::places_of(v.key(), v.other_paths);
    if (const Path* notes = v.folder()) places.notes = *notes;
    return places;
}

// The values go in by position: the on switch, then the minutes, then the days. A new or moved
// field in SnapRules has to be matched here.
snapshots::SnapRules rules(const Vault& v) {
    return {v.config.snapshots, v.config.snap_minutes, v.config.snap_days};
}

// Runs `step` for each note (path and text) on up to `threads` threads, each on a copy of its note's
// snapshot time, which goes back into `snap_times` afterwards: a step reads and sets only its own note's.
// Whether each step succeeded, by position.
template <class Step>
std::vector<char> snap_each(Vault& v, const std::vector<std::pair<Path, std::string_view>>& texts,
                            std::size_t threads, Step step) {
    // One char per text and not vector<bool>, whose packed bits share bytes: threads setting
    // neighbouring results would then race.
    std::vector<char> done(texts.size(), 0);
    const snapshots::SnapRules now_rules = rules(v);
    if (texts.empty() || !now_rules.on) return done;
    const snapshots::SnapPlaces now_places = places(v);
    std::vector<snapshots::SnapTimes> own(texts.size());
    {
        // The block ends this use of the shared times before the threads start. Each slot of `own`
        // begins with at most one entry, and none for a note without a recorded time.
        auto times = v.snap_times.use();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (auto it = times->find(texts[i].first); it != times->end()) own[i].insert(*it);
        }
    }
    sys::for_each_index(texts.size(), threads, [&](std::size_t i) {
        done[i] = step(now_places, now_rules, own[i], texts[i].first, texts[i].second) ? 1 : 0;
    });
    // Entries are only added or overwritten here, in the order of `texts`. If a note is listed
    // twice, the time from its later position stays.
    auto times = v.snap_times.use();
    for (const snapshots::SnapTimes& one : own) {
        for (const auto& [note, time] : one) times->insert_or_assign(note, time);
    }
    return done;
}

// std::hash promises equal results only within one run of the program, so a value from here must
// not be compared with one saved by an earlier run.
std::size_t text_hash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

}  // namespace

std::optional<Path> Vault::recovery_dir() const {
    if (!root) return std::nullopt;
    return vaults::kept_of(key());
}

std::vector<Path> Vault::recovery_dirs() const {
    return places(*this).all;
}

// Reads from all recovery folders, while new copies go into the single recovery_dir().
// keep_current() relies on the order: it takes the front entry as the newest.
std::vector<snapshots::Snap> Vault::snapshots(const Path& note) const {
    return snapshots::note_snaps(recovery_dirs(), note);
}

std::optional<Path> Vault::snap_folder(const Path& note) const {
    auto dir = recovery_dir();
    if (!dir) return std::nullopt;
    return snapshots::snap_folder_in(*dir, note);
}

// No rules are passed, so the snapshot switch has to be checked by the caller, as keep_snapshot()
// does. The copy takes the note's file mode; with no folder open it falls back to 0600, readable
// and writable by the owner alone.
std::optional<Path> Vault::snap_write(const Path& folder, const Path& note, std::string_view text) {
    auto times = snap_times.use();
    const Path* notes = this->folder();
    return snapshots::write_snap(*times, folder, note, text, notes ? fs::copy_mode(*notes / note) : 0600);
}

void Vault::snapshot(const Path& note, std::string_view text) {
    auto times = snap_times.use();
    snapshots::take_snapshot(places(*this), rules(*this), *times, note, text);
}

// The step reports true whatever take_snapshot() did, so the results say nothing and are dropped.
void Vault::snapshot_all(const std::vector<std::pair<Path, std::string_view>>& saved, std::size_t threads) {
    (void)snap_each(*this, saved, threads,
                    [](const snapshots::SnapPlaces& at, const snapshots::SnapRules& rules,
                       snapshots::SnapTimes& times, const Path& note, std::string_view text) {
                        snapshots::take_snapshot(at, rules, times, note, text);
                        return true;
                    });
}

// Gives the note's base text if it still needs a snapshot before being replaced, otherwise
// nothing. The result is a view into the stored base text, not a copy, so it must not outlive that
// text.
std::optional<std::string_view> Vault::unkept_base(const Path& path) const {
    if (!config.snapshots || !note(path)) return std::nullopt;
    auto base = base_texts.find(path);
    if (base == base_texts.end()) return std::nullopt;
    // What this vault saved itself had its turn at a snapshot after that save.
    if (auto w = written.find(path); w != written.end() && w->second.first == base->second)
        return std::nullopt;
    const std::string_view text = base->second.get();
    // The hash is compared as well as the path: a note kept earlier with another base text is due
    // again.
    if (auto kept = kept_bases.find(path); kept != kept_bases.end() && kept->second == text_hash(text)) {
        return std::nullopt;
    }
    return text;
}

void Vault::keep_replaced(const Path& note, std::string_view text) {
    bool kept = false;
    {
        auto times = snap_times.use();
        kept = snapshots::keep_replaced(places(*this), rules(*this), *times, note, text);
    }
    // Recorded only on success, so unkept_base() goes on offering a text whose copy failed.
    if (kept) kept_bases.insert_or_assign(note, text_hash(text));
}

void Vault::keep_replaced_all(const std::vector<std::pair<Path, std::string_view>>& texts,
                              std::size_t threads) {
    const std::vector<char> kept = snap_each(*this, texts, threads, snapshots::keep_replaced);
    // Results match `texts` by position: with 1, 0, 1 the first and third hashes are recorded and
    // the second text stays due. With snapshots off all are 0 and nothing is recorded.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (kept[i]) kept_bases.insert_or_assign(texts[i].first, text_hash(texts[i].second));
    }
}

std::vector<Path> Vault::legacy_readings(std::string_view name) const {
    std::vector<Path> all;
    all.reserve(notes.size() + files.size());
    for (const note::Note& n : notes) all.push_back(n.path);
    all.insert(all.end(), files.begin(), files.end());
    return snapshots::legacy_readings_of(name, all);
}

// Without a name every entry is asked for; snap_folder_found() passes one key to check a single
// folder. The readings go in as a callback because each call copies all the vault's paths.
std::vector<snapshots::SnapEntry> Vault::snap_entries(const std::optional<std::string>& name) const {
    return snapshots::entries_in(recovery_dirs(), name,
                                 [this](std::string_view text) { return legacy_readings(text); });
}

std::vector<snapshots::SnapEntry> Vault::snapshot_files() const {
    return snap_entries(std::nullopt);
}

}  // namespace ostrel_core::vault
