// Securing the pending edits before the program leaves a vault: every edit that is still unsaved gets a
// copy (an unsaved draft beside its note, else a snapshot), or one failure notice when it could be kept
// nowhere, so that the caller can refuse to leave while something would be lost. The copies already
// made are checked against the disk again each time: a draft the user deleted meanwhile no longer counts.
// A save that was withheld while no file is left at the note's name (another program put a FIFO or a
// folder there, or took its folder) counts as kept only by a draft beside its note: a snapshot alone is
// found by nobody who does not know to look, so leaving then asks. The notes left with such a draft are
// named when the vault is opened next.
#include <algorithm>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vaults/area.hpp"

namespace ostrel_core::vault {

namespace {

bool holds(const recover::Spare& spare, const Path& folder, const Path& path, std::string_view text) {
    return spare.folder == folder && spare.path == path && spare.text == text;
}

// The record, in the vault's recovery folder, of the notes the program left with a withheld save kept as
// a draft beside them: their vault paths, each ended by a NUL byte.
constexpr std::string_view kLeftDrafts = "left drafts";
// A record longer than this is none of ours.
constexpr std::size_t kLeftDraftsCap = 64 * 1024;
constexpr std::string_view kDraftsNamed =
    "The changes that could not be saved when the vault was left are kept as a draft beside {}.";
constexpr std::string_view kLeftQuoted = "“{}”";
// The record of the texts kept away from their notes (`Vault::kept_away`): each note's vault path and the
// copy's full path, each ended by a NUL byte.
constexpr std::string_view kKeptAway = "kept away";
constexpr std::string_view kKeptAwayNamed = "The changes to “{}” that could not be saved are kept in “{}”.";

void drop_record(const Path& file) {
    if (file.bytes().find('\0') == std::string::npos) (void)fs::calls().unlink(file.bytes().c_str());
}

}  // namespace

recover::Copies Vault::copy_pending(write::Docs& docs, const std::vector<recover::Spare>& current) {
    recover::Copies out;
    const Path* base = folder();
    if (!base) return out;
    const Path& real = *base;
    // `pending` is ordered by path.
    for (const auto& [path, since] : pending) {
        std::optional<std::string> text = pending_text(path, docs);
        if (!text) continue;
        const bool drafts_only = drafts_only_for(path);
        auto in_place = std::find_if(current.begin(), current.end(), [&](const recover::Spare& s) {
            if (!holds(s, real, path, *text) || (drafts_only && !s.draft)) return false;
            return s.draft ? draft_found(s.copy, *text) : snap_found(path, s.copy, *text);
        });
        // A draft beside the note is found there: no place is named for it then.
        const auto beside = [&](const recover::Spare& s) {
            if (s.draft && s.copy.parent() == (path.has_parent() ? real / path.parent() : real) &&
                kept_away.erase(path) > 0)
                record_kept_away();
        };
        if (in_place != current.end()) {
            beside(*in_place);
            out.spares.push_back(*in_place);
            continue;
        }
        auto draft = draft_kept(path, *text);
        if (draft) {
            beside({real, path, *draft, {}, true});
            out.spares.push_back({real, path, std::move(*draft), std::move(*text), true});
            continue;
        }
        if (std::optional<Path> snap = snap_kept(path, *text)) {
            // A withheld save's text only in the snapshot store is named by the next opening.
            if (withheld.contains(path)) {
                kept_away.insert_or_assign(path, *snap);
                record_kept_away();
            }
            // Where only a draft would do, a snapshot the next opening names keeps the text too.
            const bool named = named_away(path, *snap);
            out.spares.push_back({real, path, std::move(*snap), std::move(*text), false});
            if (!drafts_only || named) continue;
        }
        out.all_copied = false;
        out.effects.push_back(files::kept_nowhere(path, draft.error()));
    }
    return out;
}

effects::Done<bool> Vault::keep_copies(write::Docs& docs) {
    recover::Copies copies = copy_pending(docs, spares);
    spares = std::move(copies.spares);
    return {copies.all_copied, std::move(copies.effects)};
}

bool Vault::lacks_copy(const Path& real, const Path& path, write::Docs& docs) const {
    std::optional<std::string> text = pending_text(path, docs);
    if (!text) return false;
    const bool drafts_only = drafts_only_for(path);
    return std::none_of(spares.begin(), spares.end(), [&](const recover::Spare& s) {
        return holds(s, real, path, *text) && (s.draft || !drafts_only || named_away(path, s.copy));
    });
}

bool Vault::named_away(const Path& path, const Path& copy) const {
    auto away = kept_away.find(path);
    return away != kept_away.end() && away->second == copy;
}

bool Vault::drafts_only_for(const Path& path) const {
    return withheld.contains(path) && !is_file(path);
}

bool Vault::copied(const Path& real, const Path& path, std::string_view text) const {
    return std::any_of(spares.begin(), spares.end(),
                       [&](const recover::Spare& s) { return holds(s, real, path, text); });
}

bool Vault::uncopied(write::Docs& docs) const {
    const Path* base = folder();
    return base && std::any_of(pending.begin(), pending.end(),
                               [&](const auto& entry) { return lacks_copy(*base, entry.first, docs); });
}

std::vector<Path> Vault::uncopied_files(write::Docs& docs) const {
    std::vector<Path> out;
    const Path* base = folder();
    if (!base) return out;
    for (const auto& [path, since] : pending) {
        if (lacks_copy(*base, path, docs)) out.push_back(path);
    }
    return out;
}

void Vault::record_left_drafts(write::Docs& docs) {
    const Path* base = folder();
    std::optional<Path> dir = recovery_dir();
    if (!base || !dir) return;
    std::string record;
    for (const auto& [path, since] : withheld) {
        std::optional<std::string> text = pending_text(path, docs);
        if (!text) continue;
        const bool drafted = std::any_of(spares.begin(), spares.end(), [&](const recover::Spare& s) {
            return s.draft && holds(s, *base, path, *text);
        });
        // One kept away from its note is named with its place (`record_kept_away`).
        if (drafted && !kept_away.contains(path)) record += path.bytes() + '\0';
    }
    const Path file = *dir / Path(std::string(kLeftDrafts));
    drop_record(file);
    if (record.empty() || !vaults::make_private_folders(*dir)) return;
    (void)fs::write_whole(file, record, true);
}

void Vault::record_kept_away() {
    std::optional<Path> dir = recovery_dir();
    if (!dir) return;
    std::string record;
    for (const auto& [path, copy] : kept_away) {
        if (pending.contains(path)) record += path.bytes() + '\0' + copy.bytes() + '\0';
    }
    const Path file = *dir / Path(std::string(kKeptAway));
    if (record.empty()) {
        drop_record(file);
        return;
    }
    if (!vaults::make_private_folders(*dir)) return;
    // Replaced as a whole: a kill leaves the record before or after, never half of it.
    const Path fresh(file.bytes() + ".new");
    drop_record(fresh);
    if (fs::write_whole(fresh, record, true))
        (void)fs::calls().rename(fresh.bytes().c_str(), file.bytes().c_str());
}

void Vault::name_left_drafts(Effects& out) {
    std::optional<Path> dir = recovery_dir();
    if (!dir) return;
    const Path away_file = *dir / Path(std::string(kKeptAway));
    if (auto away = vaults::read_capped(away_file, kLeftDraftsCap)) {
        drop_record(away_file);
        std::vector<std::string> parts;
        for (std::size_t at = 0, end; (end = away->find('\0', at)) != std::string::npos; at = end + 1)
            parts.push_back(away->substr(at, end - at));
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            const Path note(parts[i]);
            if (!paths::inside(note) || !paths::is_note(note)) continue;
            out.push_back(effects::Effect::failed(
                std::nullopt, i18n::fill(i18n::tr(kKeptAwayNamed),
                                         {paths::rel_str(note), paths::shown(Path(parts[i + 1]))})));
        }
    }
    const Path file = *dir / Path(std::string(kLeftDrafts));
    auto bytes = vaults::read_capped(file, kLeftDraftsCap);
    if (!bytes) return;
    drop_record(file);
    std::vector<Path> named;
    for (std::size_t at = 0, end; (end = bytes->find('\0', at)) != std::string::npos; at = end + 1) {
        Path note(bytes->substr(at, end - at));
        const auto parts = note.components();
        const bool hidden = std::any_of(parts.begin(), parts.end(),
                                        [](std::string_view part) { return part.starts_with('.'); });
        if (hidden || !paths::inside(note) || !paths::is_note(note)) continue;
        if (std::find(named.begin(), named.end(), note) == named.end()) named.push_back(std::move(note));
    }
    if (named.empty()) return;
    std::sort(named.begin(), named.end());
    // The names stand between the notice's quotes, each in its own.
    std::string names;
    for (const Path& note : named) {
        if (!names.empty()) names += ", ";
        names += i18n::fill(i18n::tr(kLeftQuoted), {paths::rel_str(note)});
    }
    out.push_back(effects::Effect::failed(std::nullopt, i18n::fill(i18n::tr(kDraftsNamed), {names})));
}

}  // namespace ostrel_core::vault
