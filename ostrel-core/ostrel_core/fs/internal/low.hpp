// Helpers shared by the sources of the file-system layer: C strings of paths, identities, whole writes,
// withdrawal folders and folder flushes. Not for use outside ostrel_core/fs and ostrel_core/sys.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "ostrel_core/fs/c_path.hpp"
#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/fs.hpp"

namespace ostrel_core::fs::internal {

// The error of the current errno value.
std::unexpected<Error> last_error();
std::unexpected<Error> error_of(int code);
// The layer's own failures.
Error not_regular();

using fs::c_path;

// `name` in the folder of `path`.
Path beside(const Path& path, std::string_view name);

// Device and inode.
struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id&) const = default;
};
Result<Id> path_id(const Path& path);  // links not followed
Result<Id> file_id(const File& file);
// Whether two paths name one file; an error when either cannot be read.
Result<bool> same_id(const Path& a, const Path& b);

// Writes every byte (short writes continue; EINTR is retried).
Status write_all(int fd, std::string_view bytes);
// `write_all` of a copy to keep, a long one past the page cache (fs/direct.cpp).
Status write_aside(int fd, std::string_view bytes);
// Reads up to `n` bytes at `at`, fewer only at the end of the file.
Result<std::size_t> read_full(int fd, char* buf, std::size_t n, off_t at);

// Flushes the folder that holds `path` (best effort: the rename it follows has happened either way).
void sync_folder_of(const Path& path);

// `place_new` without the folder flush (for putting files back).
Status place(const Path& from, const Path& to);

// Moves `path` into a new withdrawal folder ".qd-<pid>-<n>.out" beside it as "retired"; gives the retired
// path. On failure nothing stays behind.
Result<Path> withdraw(const Path& path);
// Removes the withdrawal folder around a retired path (errors ignored: a folder that still holds the file
// stays).
void drop_folder(const Path& retired);

}  // namespace ostrel_core::fs::internal
