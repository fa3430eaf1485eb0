/*
 * Queries and edits a bookmark list shared by several vaults, touching only marks whose vault path
 * is among the given ones. Toggling asks the same question as the query, so what shows as marked
 * is what gets removed.
 */
#include "ostrel_core/bookmarks/bookmarks.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "ostrel_core/paths/relations.hpp"

namespace ostrel_core::bookmarks {

namespace {

bool belongs(const Bookmark& mark, std::span<const paths::Path> vault) {
    return std::find(vault.begin(), vault.end(), mark.vault) != vault.end();
}

}  // namespace

bool marked_in(const Bookmarks& list, std::span<const paths::Path> vault, const paths::Path& file) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Bookmark& mark) { return mark.file == file && belongs(mark, vault); });
}

void toggle_in(Bookmarks& list, std::span<const paths::Path> vault, const paths::Path& file) {
    if (marked_in(list, vault, file)) {
        std::erase_if(list, [&](const Bookmark& mark) { return mark.file == file && belongs(mark, vault); });
    } else if (!vault.empty()) {
        list.push_back(Bookmark{vault.front(), file});
    }
}

bool moved_in(Bookmarks& list, std::span<const paths::Path> vault, const paths::Path& from,
              const paths::Path& to) {
    bool changed = false;
    for (Bookmark& mark : list) {
        if (!belongs(mark, vault)) continue;
        std::optional<paths::Path> now = paths::moved(mark.file, from, to);
        // A move onto the same path counts as no change.
        if (now && *now != mark.file) {
            mark.file = std::move(*now);
            changed = true;
        }
    }
    if (!changed) return false;
    std::unordered_set<paths::Path> seen;
    // `belongs` is tested first so that other vaults' files never enter `seen`. Moving a.md to
    // b.md when both are marked leaves two marks on b.md, and the later one goes.
    std::erase_if(
        list, [&](const Bookmark& mark) { return belongs(mark, vault) && !seen.insert(mark.file).second; });
    return true;
}

}  // namespace ostrel_core::bookmarks
