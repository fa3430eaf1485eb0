// Bookmarks of the open vault: whether a file is bookmarked, toggling a bookmark, and keeping bookmarks on
// their files when files or folders move. Pure functions over a list the caller owns (the settings'); a
// vault is given as the list of paths it is known under, and a bookmark belongs to it when its vault path
// is one of them. Paths compare by components.
#pragma once

#include <span>

#include "ostrel_core/bookmarks/bookmark.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::bookmarks {

// Whether a bookmark of the vault names `file`; false when the vault has no paths.
bool marked_in(const Bookmarks& list, std::span<const paths::Path> vault, const paths::Path& file);

// Removes every bookmark of the vault on `file` (under any of its paths) when there is one; else appends
// (the vault's first path, `file`). Nothing happens for a vault without paths.
void toggle_in(Bookmarks& list, std::span<const paths::Path> vault, const paths::Path& file);

// Follows the move of the file or folder `from` to `to`: the vault's bookmarks at or under `from` move
// along (whole components). When any moved, bookmarks of the vault that now repeat an earlier one's file
// are removed, the first staying. True when the list changed, so the caller stores the settings.
bool moved_in(Bookmarks& list, std::span<const paths::Path> vault, const paths::Path& from,
              const paths::Path& to);

}  // namespace ostrel_core::bookmarks
