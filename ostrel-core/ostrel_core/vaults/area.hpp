// Touching the recovery area (binding records, "path" files, snapshots, their folders): regular files
// only, never through a symbolic link, with a size cap so a hostile file cannot make us read gigabytes.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/fs/fs.hpp"

namespace ostrel_core::vaults {

// The file's bytes when it is a regular file (not a link) of at most `limit` bytes; an error otherwise
// (a longer file gives an InvalidData error).
fs::Result<std::string> read_capped(const paths::Path& path, std::size_t limit);

// Whether an entry exists at the path, the last link not followed.
bool entry_exists(const paths::Path& path);
// Creates the folder with all missing parents (mode 0777 less the umask); true when it is then a folder.
bool make_folders(const paths::Path& path);
// As `make_folders` for the recovery area, which holds copies of notes: every folder it makes is for its
// owner only (0700), whatever the umask. Folders already there keep their bits.
bool make_private_folders(const paths::Path& path);
// Takes the group's and others' bits off a folder of ours that grants them (a recovery folder made before
// such folders were private); a folder of another user, a link or a failure is left alone.
void keep_private(const paths::Path& folder);

// The names in the folder ("." and ".." left out), read through the system-call table. A read of the
// listing that fails is passed over and the listing goes on after it (a few failures in a row end it); an
// empty list when the folder cannot be opened.
std::vector<std::string> names_in(const paths::Path& folder);

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;
// The folder opened for listing (links followed, as opendir does); null on failure.
Dir open_dir(const paths::Path& path);

}  // namespace ostrel_core::vaults
