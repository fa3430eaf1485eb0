// Files placed before they are read: the real path of the very file a handle holds, so that a check of
// where a file lies holds for the bytes then read from it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::fs {

using paths::Path;

// The whole of an open file, from where it stands, as UTF-8 text; other bytes give an InvalidData error.
[[nodiscard]] Result<std::string> read_text(const File& file);
// `read_stamped_text` of a file opened (non-blocking) for reading; anything but a regular file gives "it is
// not a regular file".
[[nodiscard]] Result<StampedText> read_stamped_text(const File& file);

// A file found at a path (links followed) together with its real path, read from the handle found, so that
// a check of that path holds for what is read from the handle, whatever another program swaps in at the
// path meanwhile. The handle only places the file (O_PATH): nothing is opened that could block or act, a
// device or a pipe included.
struct Placed {
    File place;
    Path real;
    struct stat st;
};
[[nodiscard]] Result<Placed> place_of(const Path& path);
// The placed file opened for reading: the same file, however the path changed since. Anything but a
// regular file gives "it is not a regular file".
[[nodiscard]] Result<File> open_placed(const Placed& placed);
// A path naming the placed file itself, for a reader that takes paths: it opens the same file.
Path placed_path(const Placed& placed);

}  // namespace ostrel_core::fs
