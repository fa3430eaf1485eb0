// The folder watcher of the open vault (and of the git service's outside paths). A reader thread per
// watch listens to the system and only records: the changed paths into a mutex-guarded list, or a flag
// when it lost track of what changed; then it calls the wake function. The main thread takes the paths
// up with `take` once they have been quiet for 300 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::watch {

using paths::Path;

// Called from the reader thread after something was recorded; must be safe on any thread.
using Wake = std::function<void()>;

// A reported path is taken up once its last report is at least this old.
inline constexpr std::chrono::nanoseconds settle_time{300'000'000};

// One event of the platform watcher.
struct Event {
    bool access = false;      // a file was only read
    bool rescan = false;      // the watcher could not say which paths changed
    std::vector<Path> paths;  // absolute
};

// What the reader thread and the `Watch` share.
struct Shared {
    std::mutex lock;
    std::vector<Path> reported;            // guarded by `lock`
    std::optional<errors::Error> failure;  // guarded by `lock`: the first error, until taken
    bool failed_once = false;              // guarded by `lock`: an error was recorded before
    std::atomic<bool> lost{false};
};

// Records one event, or an error text of the watcher, and calls the wake function. Runs on the
// watcher's thread.
void report(const errors::Result<Event>& event, Shared& shared, const Wake& wake);

// The paths that are ready, and whether others are still settling.
struct Taken {
    std::vector<Path> ready;  // vault-relative, in no particular order
    bool settling = false;
};

class Reader;

// The watcher of one folder and everything below it. Dropping it stops its thread.
class Watch {
  public:
    // Starts watching `folder` (absolute); the watcher's error text when that fails, also when the
    // system's limit of watched folders is reached. The folders named in `unwatched`, right inside
    // `folder`, are left out with everything below them (a git folder's objects, say).
    static errors::Result<Watch> create(const Path& folder, Wake wake,
                                        std::vector<std::string> unwatched = {});

    Watch(Watch&&) noexcept;
    Watch& operator=(Watch&&) noexcept;
    ~Watch();

    // Takes the reports (`folder` is the vault's real folder, `root` the vault path): none when the watcher
    // lost track since the last take, else the paths quiet for `settle_time`. Sets `touched` when a report
    // concerned the folder.
    std::optional<Taken> take(const Path& folder, const Path& root);

    // Hands an event (or an error) to the watch as the platform watcher does; any thread.
    void deliver(const errors::Result<Event>& event);

    // The first error the watcher met while running (a folder it could not watch, a failed read), once.
    std::optional<errors::Error> take_failure();

    // Paths reported and not yet taken up, with the instant of their last report.
    const std::unordered_map<Path, clock::Instant>& settling() const { return settling_; }

    // Set by `take` when a report concerned the folder or track was lost; read and cleared by the vault.
    bool touched = false;

  private:
    Watch(std::shared_ptr<Shared> shared, Wake wake, std::unique_ptr<Reader> reader);

    std::shared_ptr<Shared> shared_;
    Wake wake_;
    std::unique_ptr<Reader> reader_;
    std::unordered_map<Path, clock::Instant> settling_;
};

// The part of `path` below `prefix` (whole components, joined with "/"), or none when `prefix` is not a
// prefix of it; an empty path when they are equal.
std::optional<Path> below(const Path& path, const Path& prefix);

}  // namespace ostrel_core::watch
