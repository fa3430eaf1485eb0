/*
 * Collects folder changes from the reader's thread and hands them out once they have been quiet
 * for a while. The sink passes each event to report, which queues paths or marks track as lost in
 * the shared state, then wakes the owner. The owner calls take, which drains that state into a
 * private settling map and returns none when track was lost. Errors are fetched separately through
 * take_failure.
 */
#include "ostrel_core/watch/watch.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/watch/reader.hpp"

namespace ostrel_core::watch {

void report(const errors::Result<Event>& event, Shared& shared, const Wake& wake) {
    if (!event) {
        {
            std::lock_guard guard(shared.lock);
            // Only the first failure is ever stored, even after take_failure has emptied the slot;
            // later ones still mark track as lost.
            if (!shared.failed_once) {
                shared.failed_once = true;
                shared.failure = event.error();
            }
        }
        shared.lost.store(true);
    } else if (event->access && !event->rescan) {
        return;
    } else if (event->rescan || event->paths.empty()) {
        shared.lost.store(true);
    } else {
        std::lock_guard guard(shared.lock);
        shared.reported.insert(shared.reported.end(), event->paths.begin(), event->paths.end());
    }
    // Called with the lock released, so a wake function may itself call take or take_failure.
    if (wake) wake();
}

// Compares whole components, so "/vault2/a" is not below "/vault"; "/vault/n/a.md" gives "n/a.md",
// and the prefix itself gives the empty path.
std::optional<Path> below(const Path& path, const Path& prefix) {
    paths::ComponentCursor p(path.bytes());
    paths::ComponentCursor f(prefix.bytes());
    std::string_view pc;
    std::string_view fc;
    while (f.next(fc)) {
        if (!p.next(pc) || pc != fc) return std::nullopt;
    }
    std::string rest;
    while (p.next(pc)) {
        if (!rest.empty()) rest += '/';
        rest += pc;
    }
    return Path(std::move(rest));
}

namespace {

bool hidden(const Path& rel) {
    paths::ComponentCursor cursor(rel.bytes());
    std::string_view c;
    while (cursor.next(c)) {
        if (!c.empty() && c.front() == '.') return true;
    }
    return false;
}

}  // namespace

Watch::Watch(std::shared_ptr<Shared> shared, Wake wake, std::unique_ptr<Reader> reader)
    : shared_(std::move(shared)), wake_(std::move(wake)), reader_(std::move(reader)) {}

Watch::Watch(Watch&&) noexcept = default;
Watch& Watch::operator=(Watch&&) noexcept = default;
// The reader goes first: its thread uses the shared state and the wake function until it is joined.
Watch::~Watch() {
    reader_.reset();
}

errors::Result<Watch> Watch::create(const Path& folder, Wake wake, std::vector<std::string> unwatched) {
    auto shared = std::make_shared<Shared>();
    // Captures copies of the shared pointer and the wake function, not the Watch, so moving the
    // Watch leaves the running thread unaffected.
    Sink sink = [shared, wake](const errors::Result<Event>& event) { report(event, *shared, wake); };
    auto reader = Reader::start(folder, std::move(sink), std::move(unwatched));
    if (!reader) return std::unexpected(std::move(reader.error()));
    return Watch(std::move(shared), std::move(wake), std::move(*reader));
}

void Watch::deliver(const errors::Result<Event>& event) {
    report(event, *shared_, wake_);
}

std::optional<errors::Error> Watch::take_failure() {
    std::lock_guard guard(shared_->lock);
    return std::exchange(shared_->failure, std::nullopt);
}

std::optional<Taken> Watch::take(const Path& folder, const Path& root) {
    clock::Instant now = clock::source().instant();
    bool lost = shared_->lost.exchange(false);
    if (lost) touched = true;
    std::vector<Path> reported;
    {
        std::lock_guard guard(shared_->lock);
        reported.swap(shared_->reported);
    }
    for (const Path& p : reported) {
        std::optional<Path> rel = below(p, folder);
        if (!rel) rel = below(p, root);
        if (!rel) continue;
        touched = true;
        if (rel->empty()) {
            // The watched folder itself was reported, so single paths no longer tell what changed.
            lost = true;
            continue;
        }
        if (hidden(*rel)) continue;
        // A repeated report restarts the wait, so a file still being written is held back until
        // its reports stop for settle_time.
        settling_.insert_or_assign(std::move(*rel), now);
    }
    if (lost) {
        settling_.clear();
        return std::nullopt;
    }
    Taken taken;
    for (auto it = settling_.begin(); it != settling_.end();) {
        if (now - it->second >= settle_time) {
            taken.ready.push_back(it->first);
            it = settling_.erase(it);
        } else {
            ++it;
        }
    }
    taken.settling = !settling_.empty();
    return taken;
}

}  // namespace ostrel_core::watch
