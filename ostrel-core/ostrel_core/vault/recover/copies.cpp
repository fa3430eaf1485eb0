// Securing the pending edits before the program leaves a vault: every edit that is still unsaved gets a
// copy (an unsaved draft beside its note, else a snapshot), or one failure notice when it could be kept
// nowhere, so that the caller can refuse to leave while something would be lost. The copies already
// made are checked against the disk again each time: a draft the user deleted meanwhile no longer counts.
#include <algorithm>

#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

bool holds(const recover::Spare& spare, const Path& folder, const Path& path, std::string_view text) {
    return spare.folder == folder && spare.path == path && spare.text == text;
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
        auto in_place = std::find_if(current.begin(), current.end(), [&](const recover::Spare& s) {
            if (!holds(s, real, path, *text)) return false;
            return s.draft ? draft_found(s.copy, *text) : snap_found(path, s.copy, *text);
        });
        if (in_place != current.end()) {
            out.spares.push_back(*in_place);
            continue;
        }
        auto draft = draft_kept(path, *text);
        if (draft) {
            out.spares.push_back({real, path, std::move(*draft), std::move(*text), true});
            continue;
        }
        if (std::optional<Path> snap = snap_kept(path, *text)) {
            out.spares.push_back({real, path, std::move(*snap), std::move(*text), false});
            continue;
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
    return std::none_of(spares.begin(), spares.end(),
                        [&](const recover::Spare& s) { return holds(s, real, path, *text); });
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

}  // namespace ostrel_core::vault
