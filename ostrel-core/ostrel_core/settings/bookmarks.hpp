// The settings values the bookmark functions read and write: the bookmark list of all vaults (settings key
// "bookmarks"). The settings store embeds it; until then the core holds it as it is.
#pragma once

#include "ostrel_core/bookmarks/bookmark.hpp"

namespace ostrel_core::settings {

struct BookmarkValues {
    bookmarks::Bookmarks bookmarks;
};

}  // namespace ostrel_core::settings
