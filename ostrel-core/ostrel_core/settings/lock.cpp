/*
 * Makes programs take turns at writing the settings by means of an exclusive flock on one shared
 * file. `open_lock_file` creates or opens that file, `lock_or_none` polls for the lock, and
 * `locked` turns a timeout, and on request a file system without locks, into an error with a
 * message. `lock` and `lock_held` pass on to `locked` and differ in the wait and in that request.
 * The caller has to keep the returned file for its whole write, since closing it gives the lock
 * up.
 */
#include "ostrel_core/settings/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"

namespace ostrel_core::settings {

namespace {

constexpr int kOpenRounds = 8;
constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr auto kWait = std::chrono::seconds(10);

fs::Error opening_failed(const fs::Error& e) {
    return fs::Error::own(e.kind(), "the lock file of the settings could not be opened (" + e.text() + ")");
}

// Exclusive creation comes first and opening second, so that the mode 0600 is set by whichever
// program creates the file. A file that vanishes between the two steps starts a new round, up to
// `kOpenRounds`; other errors end the loop at once.
fs::Result<fs::File> open_lock_file(const paths::Path& path) {
    const std::string c = path.bytes();
    fs::Error last = fs::Error::os(ENOENT);
    for (int round = 0; round < kOpenRounds; ++round) {
        // Owner-only: whoever may open the lock file can keep every other program from saving the settings.
        int fd = fs::calls().open(c.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fs::File(fd);
        if (errno != EEXIST) return std::unexpected(opening_failed(fs::Error::os(errno)));
        auto existing = fs::open_regular(path, O_WRONLY, true);
        if (existing) return std::move(*existing);
        if (existing.error().kind() != fs::ErrorKind::NotFound) {
            return std::unexpected(opening_failed(existing.error()));
        }
        last = existing.error();  // removed in between: once more
    }
    return std::unexpected(opening_failed(last));
}

bool no_locks_here(int code) {
    return code == ENOLCK || code == EOPNOTSUPP || code == ENOTSUP;
}

}  // namespace

fs::Result<std::optional<LockFile>> lock_or_none(const paths::Path& dir, std::chrono::milliseconds wait) {
    auto file = open_lock_file(dir / paths::Path("settings.json.lock"));
    if (!file) return std::unexpected(file.error());
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (fs::calls().flock(file->fd(), LOCK_EX | LOCK_NB) == 0) return LockFile{std::move(*file), true};
        // Saved at once, because later calls may overwrite errno.
        const int code = errno;
        if (code == EINTR) continue;
        if (code == EWOULDBLOCK) {
            // The clock is read after a failed attempt, so a wait of 5 ms tries at about 0, 2, 4
            // and 6 ms and then gives up.
            if (std::chrono::steady_clock::now() - start >= wait) return std::nullopt;
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        if (no_locks_here(code)) return LockFile{std::move(*file), false};
        fs::Error e = fs::Error::os(code);
        return std::unexpected(
            fs::Error::own(e.kind(), "the settings could not be locked (" + e.text() + ")"));
    }
}

namespace {

fs::Result<fs::File> locked(const paths::Path& dir, bool need_lock, std::chrono::milliseconds wait) {
    auto got = lock_or_none(dir, wait);
    if (!got) return std::unexpected(got.error());
    if (!*got) {
        return std::unexpected(
            fs::Error::own(fs::ErrorKind::Other, "another program is writing the settings"));
    }
    // Comes after the busy check, because an empty optional has no `held` to look at.
    if (need_lock && !(*got)->held) {
        return std::unexpected(fs::Error::own(fs::ErrorKind::Other,
                                              "this file system gives no locks, so two running apps could "
                                              "not keep from writing over each other"));
    }
    return std::move((*got)->file);
}

}  // namespace

fs::Result<fs::File> lock(const paths::Path& dir) {
    return locked(dir, false, kWait);
}

fs::Result<fs::File> lock(const paths::Path& dir, std::chrono::milliseconds wait) {
    return locked(dir, false, wait);
}

fs::Result<fs::File> lock_held(const paths::Path& dir) {
    return locked(dir, true, kWait);
}

}  // namespace ostrel_core::settings
