// Letting go of what the vault keeps for open documents once no tab or window shows them any more.
#include <algorithm>
#include <vector>

#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

// The documents nobody shows and nothing keeps: the recorded disk texts first, then the UI's documents (a
// path may come twice). A document with an unsaved or held edit, or one the UI still works on, stays.
std::vector<Path> gone_docs(const Vault& v, const std::unordered_set<Path>& shown, write::Docs& docs) {
    std::vector<Path> candidates;
    candidates.reserve(v.doc_texts.size());
    for (const auto& [path, text] : v.doc_texts) candidates.push_back(path);
    for (Path& path : docs.paths()) candidates.push_back(std::move(path));
    std::erase_if(candidates, [&](const Path& p) {
        return shown.contains(p) || v.pending.contains(p) ||
               std::find(v.held.begin(), v.held.end(), p) != v.held.end() || v.held_docs.contains(p) ||
               docs.busy(p);
    });
    return candidates;
}

// Whether the record of the last write to a path is of no more use: nothing shows or holds the path, and
// it is no note. A note's record stays: another program may still put an older copy over that text (a note
// renamed away and back over the file the save made), and only the record tells that the text it replaces
// was this vault's own, a clash soon after the save and otherwise kept as a snapshot first.
bool stale_write(const Vault& v, const std::unordered_set<Path>& shown, const Path& path) {
    return !shown.contains(path) && !v.doc_texts.contains(path) && v.note(path) == nullptr;
}

}  // namespace

void Vault::let_go(const std::unordered_set<Path>& shown, write::Docs& docs) {
    for (const Path& path : gone_docs(*this, shown, docs)) {
        docs.release(path);
        doc_texts.erase(path);
        std::erase(unreadable, path);
    }
    std::erase_if(written, [&](const auto& entry) { return stale_write(*this, shown, entry.first); });
}

bool Vault::lets_go(const std::unordered_set<Path>& shown, write::Docs& docs) const {
    if (!gone_docs(*this, shown, docs).empty()) return true;
    return std::any_of(written.begin(), written.end(),
                       [&](const auto& entry) { return stale_write(*this, shown, entry.first); });
}

}  // namespace ostrel_core::vault
