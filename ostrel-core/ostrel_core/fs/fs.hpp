// The file-system primitives every write of the system rests on. The central promise: a file of the vault
// is never replaced by accident. New content goes to a temporary file beside its target and is moved into
// place by a rename that fails when the target exists (`place_new`); only the application's own files are
// replaced (`write_replacing`). All functions are synchronous, take absolute paths, may be called from any
// thread, and reach the kernel through the table of `calls.hpp`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::fs {

using paths::Path;

// Whether file data is flushed to the disk before it is renamed into place, and the folder after the
// rename. On by default; tests and benchmarks may switch it off for the whole process.
void set_durable(bool on);
bool durable();

// Renames `from` to `to`, failing with AlreadyExists instead of replacing `to`.
[[nodiscard]] Status rename_new(const Path& from, const Path& to);
// Moves the file at `from` to `to` without ever replacing an existing `to`, also on file systems that
// cannot rename exclusively (a hard link and a careful withdrawal of the source do the job there).
// Whichever way it ends, the content lives under exactly one of the two names, unless another program
// changed one of them meanwhile.
[[nodiscard]] Status place_new(const Path& from, const Path& to);
// As `place_new`, also across volumes: the source is removed only after the copy compared equal.
[[nodiscard]] Status move_new(const Path& from, const Path& to);
// Swaps the files at two existing names in one step (flushing the folder of `b` afterwards when durable
// writes are on). Where the file system cannot, the error's code is EINVAL (or ENOSYS, ENOTSUP, EPERM).
[[nodiscard]] Status swap_names(const Path& a, const Path& b);

// Writes a new file at `target` (never replacing one: an existing target gives AlreadyExists and stays as it
// was). A private file is readable by its owner only.
[[nodiscard]] Status write_whole(const Path& target, std::string_view bytes, bool is_private);
[[nodiscard]] Status write_new(const Path& target, std::string_view bytes);
// The folder `below` under the folder `root` (whose own links are followed), opened component by component
// without following a symbolic link; with `make`, missing folders are made (0777 before the umask). A link
// among the components fails (ELOOP or ENOTDIR), so the folder given always lies inside `root`.
[[nodiscard]] Result<File> folder_below(const Path& root, const Path& below, bool make);
// Writes a new file `name` in the open folder `dir` and syncs it: never over anything there, a link that
// leads nowhere included; a file left half written is removed again.
[[nodiscard]] Status write_new_at(int dir, std::string_view name, std::string_view bytes);
// Writes a new file at `target` as `write_whole` does, holding a copy of another file's text: it gets that
// file's permission bits `mode` (and its owner keeps reading and writing it), and is readable by nobody
// else while it is written, so a note's copies reach no more users than the note does. A long copy goes
// past the page cache, where the file system allows it: it takes no memory for a cache it seldom needs.
[[nodiscard]] Status write_copy(const Path& target, std::string_view bytes, unsigned mode);
// The permission bits a copy of the file at `path` gets: the file's own (links followed); owner-only (0600)
// where there is no such file.
unsigned copy_mode(const Path& path);
// Replaces an application file (settings, records) beside itself, following symbolic links to the final
// file and keeping its permission bits; a new file gets 0666 less the umask.
[[nodiscard]] Status write_replacing(const Path& target, std::string_view bytes);

// Creates the folder with all its missing ancestors, each made with `mode` less the umask; folders already
// there keep their bits. Succeeds when the path then names a folder (links followed); anything else in the
// way gives the error of ENOTDIR.
[[nodiscard]] Status make_folders(const Path& path, unsigned mode = 0777);

// A file just made by this layer: where it is and its open handle.
struct Made {
    Path path;
    File file;
};

// Copies `from` to `to` without replacing anything.
[[nodiscard]] Status copy_in(const Path& from, const Path& to);
// Copies the whole of an open file (from its start) to `to` without replacing anything; gives `to` and an
// open handle of the copy.
[[nodiscard]] Result<Made> copy_held(const File& source, const Path& to);
// Creates a new temporary file ".qd-<pid>-<n>.tmp" beside `target`, open for reading and writing, mode 0666
// (0600 when private) less the umask.
[[nodiscard]] Result<Made> temp_beside(const Path& target, bool is_private);
// Gives `target` the permission bits of `source`. A refusal is ignored when the target grants no group or
// other read or write bit that the source lacks.
[[nodiscard]] Status keep_permissions(const File& source, const File& target);

// Opens a regular file (a folder, a FIFO, a device or, without `follow`, a symbolic link gives "it is not a
// regular file"); `flags` are open(2) access flags. Never blocks on a FIFO swapped in meanwhile.
[[nodiscard]] Result<File> open_regular(const Path& path, int flags, bool follow);
[[nodiscard]] Result<File> open_read(const Path& path);
// The whole file as UTF-8 text; other bytes give an InvalidData error.
[[nodiscard]] Result<std::string> read_text(const Path& path);
// A whole text with the modification time and length its file had when it was opened.
struct StampedText {
    std::string text;
    std::chrono::system_clock::time_point time;
    std::uint64_t size = 0;
};
// As `read_text`, with one status look-up for the open file instead of three: for a caller that has just
// listed the file as a regular one (the vault's scan reads every note so). Anything else found there gives
// "it is not a regular file", without blocking.
[[nodiscard]] Result<StampedText> read_stamped_text(const Path& path);

// Which of `texts` the whole file equals, byte for byte: the index of the first such, or none. The file is
// compared a piece at a time as it is read, so that no copy of it is held (a save checks a file of any size
// this way); a file whose length none of them has is not read at all.
[[nodiscard]] Result<std::optional<std::size_t>> equal_to_one(const Path& path,
                                                              std::span<const std::string_view> texts);

// The first bytes of a file and whether there were more.
struct Start {
    std::string bytes;
    bool more = false;
};
[[nodiscard]] Result<Start> read_start(const Path& path, std::size_t limit);
[[nodiscard]] Result<Start> read_start(const File& file, std::size_t limit);
// As `read_start`, for a caller that has no use for the start of a longer file: a file longer than `limit`
// gives no bytes with `more` set. The size of the opened file answers that before any read; a file that grows
// while it is read is found by the byte past the cap.
[[nodiscard]] Result<Start> read_start_sized(const Path& path, std::size_t limit);

// Whether the open file is the file at `path` (device and inode, the path's links not followed).
[[nodiscard]] Result<bool> is_open_file(const File& file, const Path& path);
// Whether two paths name one file (links not followed); false on any error.
bool same_file(const Path& a, const Path& b);
// When the file was created, where the file system keeps that (an error otherwise).
[[nodiscard]] Result<std::chrono::system_clock::time_point> birth_time(const Path& path);

// The n-th candidate name in the trash for an item called `name`: the name itself for 0, else "<n> <name>"
// with the stem cut (at a character boundary) so that the result stays within 255 bytes.
std::string trash_name(std::string_view name, std::uint64_t n);
// The number of a save stage folder name (".<name>.saving" is 0, ".<name>.saving-<n>" is n >= 1).
std::optional<std::uint64_t> stage_number(std::string_view name);
bool is_stage_name(std::string_view name);

}  // namespace ostrel_core::fs
