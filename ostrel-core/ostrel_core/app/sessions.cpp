// Keeping and restoring the session of the open vault, and where a recent entry lives.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::app {

namespace {

// NUL can't occur in a file name on disk, so a key with this last component names no real folder.
// The explicit length of 1 matters: built from "\0" alone, the view would be empty.
bool ends_in_nul(const Path& key) {
    const auto parts = key.components();
    return !parts.empty() && parts.back() == std::string_view("\0", 1);
}

}  // namespace

// The session is filed under vault.key(), so this must run while the old vault is still open;
// switch_into calls it before enter changes the key.
void Core::keep_session() {
    if (!vault.root) return;
    places[vault.key()] = workspace.session();
}

void Core::session_into(std::string_view text, Docs& docs, Effects& out) {
    const Path* folder = shown_folder();
    if (!folder) return;
    workspace.collapsed = workspace::Workspace::read_collapsed(text, *folder);
    std::optional<workspace::Restored> restored = workspace::Workspace::read_session(text, *folder);
    if (!restored) return;
    workspace.tabs.clear();
    workspace.history.clear();
    workspace.history_at = 0;
    // place moves each file it shows to the front of the recent list. The copy is put back at the
    // end, so restoring tabs doesn't reorder what the user opened.
    std::vector<Path> recent = workspace.recent;
    for (auto& [tab, mode] : restored->first) {
        workspace.tabs.push_back(workspace::TabS::make(tab, mode));
        // Making the new tab current before place lets place find it there, so it opens the
        // document and adds history without adding a second tab or losing the restored mode.
        workspace.current = workspace.tabs.size() - 1;
        place(tab, false, true, docs, out);
    }
    workspace.current = std::min(restored->second, workspace.tabs.size() - 1);
    // Placing the chosen tab once more makes it the newest history entry: tabs A, B, C with A
    // current give the history A, B, C, A.
    place(workspace.tabs[workspace.current].tab, false, true, docs, out);
    release(docs);
    workspace.recent = std::move(recent);
}

// Splits a recent entry into its vault folder and the path inside it, taking the deepest known
// vault that holds it: with /a and /a/b known, /a/b/c.md belongs to /a/b.
std::optional<std::pair<Path, Path>> Core::recent_place(const Path& entry) const {
    const Path* best = nullptr;
    std::size_t depth = 0;
    auto consider = [&](const Path& candidate) {
        if (!entry.starts_with(candidate)) return;
        const std::size_t d = candidate.components().size();
        // At equal depth the later candidate wins, so the open vault's root, considered last,
        // beats an equal entry in the list.
        if (!best || d >= depth) {
            best = &candidate;
            depth = d;
        }
    };
    for (const Path& v : vaults) consider(v);
    if (vault.root) consider(*vault.root);
    if (!best) return std::nullopt;
    std::optional<std::pair<Path, Path>> split = vaults::kept_file(*best, entry);
    if (!split) return std::nullopt;
    return std::pair{folder_kept(split->first), std::move(split->second)};
}

Path Core::recent_file(const Path& entry) const {
    if (auto place = recent_place(entry)) return place->first / place->second;
    return entry;
}

Path Core::folder_kept(const Path& key) const {
    if (ends_in_nul(key) && key.has_parent()) {
        const Path parent = key.parent();
        // The parent replaces the key only while it resolves to itself; if it's missing or now
        // leads elsewhere, the key stays as it is.
        if (std::optional<Path> real = paths::canonical(parent); real && *real == parent) return parent;
        return key;
    }
    if (vault.root && key == *vault.root && !vault.linked) return *shown_folder();
    if (std::optional<Path> b = vaults::bound(key); b && b->is_absolute()) return *b;
    return key;
}

}  // namespace ostrel_core::app
