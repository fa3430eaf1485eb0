// The identity of a folder as the vault's walk entered it.
#pragma once

#include <sys/types.h>

#include <unordered_map>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::note {

// A folder as the walk entered it: the file it was (device and inode), whether its entry was a link
// (followed), and whether it lies on the other side of a link that leads out of the walk's root. Every
// later act on the vault reaches a folder only while it is still this one (`Vault::reach_folder`).
struct SeenFolder {
    dev_t dev = 0;
    ino_t ino = 0;
    bool link = false;
    bool outside = false;
    // A link met where the vault, since it was opened, saw a real folder (or such a link before): another
    // program's swap. It is listed, nothing behind it is, and nothing is ever reached through it while
    // the vault stays open; opening the vault again takes the link as the user's.
    bool swapped = false;
};

using SeenFolders = std::unordered_map<paths::Path, SeenFolder>;

}  // namespace ostrel_core::note
