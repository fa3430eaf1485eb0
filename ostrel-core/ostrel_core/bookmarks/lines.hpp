// The bookmarks of the older settings file: one bookmark per line, the vault's stored text, a tab and the
// file's stored text.
#pragma once

#include <string_view>

#include "ostrel_core/bookmarks/bookmark.hpp"

namespace ostrel_core::bookmarks {

// The bookmarks of the lines in order. Lines end at "\n" (a "\r" before it is dropped); a line without a
// tab, or with a part that does not read back as a path (`text_path`), is skipped. Further tabs belong to
// the file.
Bookmarks bookmarks_from(std::string_view text);

}  // namespace ostrel_core::bookmarks
