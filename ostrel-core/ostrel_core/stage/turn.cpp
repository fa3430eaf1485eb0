/*
 * Serialises publishes in one folder through an exclusive flock on the folder, and tells a deleted
 * target from one moved aside. Turn::take polls the lock with growing pauses, and the descriptor
 * it moves into the Turn holds the lock until that closes. For a missing target, aside_elsewhere
 * probes the numbered stage folders and counts an "old" file only while the "owner" beside it is
 * locked.
 */
#include "ostrel_core/stage/turn.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/stage/record.hpp"

namespace ostrel_core::stage {

using fs::calls;

namespace {

// How many stage folder numbers of one target are looked at for another process's stage. `Stage::make`
// takes the lowest free number, so live stages of one target sit at the lowest numbers.
constexpr std::uint64_t kNumbersLooked = 16;

void pause_for(std::chrono::milliseconds span) {
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(span.count() / 1000);
    ts.tv_nsec = static_cast<long>(span.count() % 1000) * 1'000'000L;
    // nanosleep writes the unslept time back into ts, so a signal resumes the pause instead of
    // restarting it.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool turn_has_nul(const paths::Path& path) {
    return path.bytes().find('\0') != std::string::npos;
}

// Whether another open file description holds the lock of the regular file `owner`.
bool held_elsewhere(const paths::Path& owner) {
    int fd = calls().open(owner.bytes().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return false;
    fs::File file(fd);
    struct stat st;
    if (calls().fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A flock belongs to the open file description, so a lock held through another open in this
    // same process also counts. If the probe gets the lock, closing `file` on return frees it.
    return calls().flock(file.fd(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

fs::Result<Turn> Turn::take(const paths::Path& folder, std::chrono::milliseconds patience) {
    Turn turn;
    if (turn_has_nul(folder)) return turn;
    int fd = calls().open(folder.bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return turn;
    fs::File dir(fd);
    std::chrono::milliseconds waited{0};
    std::chrono::milliseconds step{1};
    for (;;) {
        if (calls().flock(dir.fd(), LOCK_EX | LOCK_NB) == 0) {
            turn.dir_ = std::move(dir);
            return turn;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return turn;
        // Checked after a try, so zero patience still tries once. `waited` adds up the requested
        // pauses: 1, 2, 4, 8, then 16 ms each, so 2000 ms runs out at 2015.
        if (waited >= patience) {
            return std::unexpected(fs::Error::own(
                fs::ErrorKind::Other, std::string(i18n::tr("another program is saving in the same folder"))));
        }
        pause_for(step);
        waited += step;
        if (step < std::chrono::milliseconds{16}) step *= 2;
    }
}

bool aside_elsewhere(const paths::Path& target, const paths::Path& own) {
    const paths::Path parent = target.parent();
    for (std::uint64_t n = 0; n < kNumbersLooked; ++n) {
        const paths::Path folder = parent / folder_name(target.file_name(), n);
        // The asking stage's own locked "owner" would look held elsewhere to a second open.
        if (folder == own || turn_has_nul(folder)) continue;
        struct stat st;
        const paths::Path old = folder / "old";
        if (calls().lstat(old.bytes().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (held_elsewhere(folder / "owner")) return true;
    }
    return false;
}

}  // namespace ostrel_core::stage
