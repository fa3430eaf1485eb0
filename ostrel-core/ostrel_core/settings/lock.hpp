// The advisory lock that serialises every write of settings.json between programs: an exclusive flock on
// "settings.json.lock" in the settings folder, held for as long as the returned file stays open. The lock
// file is made owner-only on first use and never removed or written. Programs that write their own files in
// the settings folder (the agent) take the same lock with `lock` or `lock_held`.
#pragma once

#include <chrono>
#include <optional>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::settings {

// The open lock file; `held` is false on a file system that gives no locks (the file is open all the same).
struct LockFile {
    fs::File file;
    bool held = false;
};

// Opens the lock file in `dir` and tries its exclusive lock every 2 ms until `wait` has passed (a zero wait
// tries once). None when the wait ran out (busy); an error when the file cannot be opened or locked.
[[nodiscard]] fs::Result<std::optional<LockFile>> lock_or_none(const paths::Path& dir,
                                                               std::chrono::milliseconds wait);

// `lock_or_none` with a wait of 10 s; busy is the error "another program is writing the settings". A file
// system without locks is accepted.
[[nodiscard]] fs::Result<fs::File> lock(const paths::Path& dir);
// `lock` with a wait of the caller's (tests play a lock held for longer than a shorter wait).
[[nodiscard]] fs::Result<fs::File> lock(const paths::Path& dir, std::chrono::milliseconds wait);

// As `lock`, but a file system without locks is the error "this file system gives no locks, so two running
// apps could not keep from writing over each other".
[[nodiscard]] fs::Result<fs::File> lock_held(const paths::Path& dir);

}  // namespace ostrel_core::settings
