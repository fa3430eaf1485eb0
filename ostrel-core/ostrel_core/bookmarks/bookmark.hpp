// One bookmark: a file of a vault, named by one of the paths the vault is known under and the file's
// vault-relative path. The settings keep the list (`settings::Settings::bookmarks`); `bookmarks.hpp` works on
// it.
#pragma once

#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::bookmarks {

struct Bookmark {
    paths::Path vault;
    paths::Path file;

    // Component-wise, as paths compare.
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// Bookmarks of any number of vaults, in the order they were added.
using Bookmarks = std::vector<Bookmark>;

}  // namespace ostrel_core::bookmarks
