// The git service's pump in a loop that ticks only when something wakes it, as the terminal's loop does:
// a vault of 2,000 committed notes with the real worker and watcher. An idle program makes no wake-ups over
// 5 s (target 0). A saved note shows in the Git view's changes within the 400 ms rest plus one reading of
// the repository (target <= 1.5 × that), the reading's figure being `git status --porcelain` of the same
// repository, in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_git/init.hpp"
#include "ostrel_git/service/install.hpp"
#include "support/git_bench.hpp"
#include "support/no_docs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using ostrel_core::effects::Effect;
constexpr int kNotes = 2000;
constexpr int kSaves = 7;

// The loop's side of the wake function: wakes set a flag the loop waits for.
struct Waker {
    std::mutex mutex;
    std::condition_variable woken;
    bool due = false;
    long wakes = 0;

    void wake() {
        std::lock_guard lock(mutex);
        ++wakes;
        due = true;
        woken.notify_one();
    }
    // Waits for a wake or the deadline; true when woken.
    bool wait_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex);
        const bool woke = woken.wait_until(lock, deadline, [&] { return due; });
        due = false;
        return woke;
    }
};

// The main loop: ticks the core, then waits for a wake or the earliest wake-up a tick asked for.
struct Loop {
    std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    ostrel_core::app::Core core;
    support::NoDocs docs;
    std::optional<Clock::time_point> asked;
    // Ticks that asked for a wake-up.
    long asking = 0;

    void tick() {
        const Clock::time_point now = Clock::now();
        asked.reset();
        for (const Effect& e : core.tick(now, docs)) {
            const auto* w = e.as<ostrel_core::effects::Wake>();
            if (!w) continue;
            const auto at = now + std::chrono::duration_cast<Clock::duration>(w->wait);
            asked = asked ? std::min(*asked, at) : at;
        }
        asking += asked.has_value();
    }
    // Runs the loop until `done` holds after a tick or `until` passes.
    template <class F>
    bool run(Clock::time_point until, F&& done) {
        for (;;) {
            tick();
            if (done()) return true;
            const Clock::time_point next = asked ? std::min(*asked, until) : until;
            if (Clock::now() >= until) return false;
            waker->wait_until(next);
        }
    }
    const ostrel_core::git::Repo* repo() const { return core.git ? core.git->state().repo() : nullptr; }
};

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main() {
    if (!bench_timing::have("git")) {
        std::printf("git is not installed: nothing to compare with\n");
        return 0;
    }
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-git-pump-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ostrel_core::fs::set_durable(false);
    const auto dir = base / "vault";
    for (int i = 0; i < kNotes; ++i) {
        const auto folder = dir / ("folder " + std::to_string(i % 40));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / ("note " + std::to_string(i) + ".md")) << "# Note " << i << "\n";
    }
    const std::string git = bench_git::git_in(dir, base);
    if (!bench_git::run(git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m all")) {
        std::fprintf(stderr, "the repository could not be made\n");
        return 1;
    }
    if (auto done = ostrel_git::init(); !done) {
        std::fprintf(stderr, "libgit2: %s\n", done.error().text().c_str());
        return 1;
    }

    Loop loop;
    auto waker = loop.waker;
    loop.core.wake = [waker] { waker->wake(); };
    ostrel_git::install(loop.core);
    const ostrel_core::paths::Path root(dir.string());
    (void)loop.core.start_on(root, loop.docs);
    if (!loop.run(Clock::now() + std::chrono::seconds(20), [&] { return loop.repo() != nullptr; })) {
        std::fprintf(stderr, "the repository was never read\n");
        return 1;
    }
    // Whatever the start left settles first.
    (void)loop.run(Clock::now() + std::chrono::seconds(2), [] { return false; });

    const long wakes = waker->wakes;
    const long asking = loop.asking;
    (void)loop.run(Clock::now() + std::chrono::seconds(5), [] { return false; });
    std::printf("idle for 5 s: %ld wakes by the threads, %ld wake-ups asked by ticks (target 0 and 0)\n",
                waker->wakes - wakes, loop.asking - asking);

    std::vector<double> shown;
    std::vector<double> status;
    for (int i = 0; i < kSaves; ++i) {
        const std::string rel = "folder " + std::to_string(i) + "/note " + std::to_string(i) + ".md";
        const auto saved = Clock::now();
        std::ofstream(dir / rel, std::ios::app) << "saved " << i << "\n";
        const bool seen = loop.run(saved + std::chrono::seconds(10), [&] {
            const ostrel_core::git::Repo* r = loop.repo();
            return r != nullptr &&
                   r->changes.kind(ostrel_core::paths::Path(rel)) != ostrel_core::git::Changes::unchanged;
        });
        if (!seen) {
            std::fprintf(stderr, "the save of %s never showed\n", rel.c_str());
            return 1;
        }
        shown.push_back(ms_between(saved, Clock::now()));
        status.push_back(
            bench_git::timed_ms([&] { (void)bench_git::run(git + "status --porcelain >/dev/null"); }));
        // The next save comes once this one was read.
        (void)loop.run(Clock::now() + std::chrono::seconds(1), [] { return false; });
    }
    const double shell = bench_git::shell_ms();
    const double reading = std::max(0.0, bench_git::median(status) - shell);
    const double ours = bench_git::median(shown);
    std::printf("a save to the Git view's changes, median of %d: %.1f ms\n", kSaves, ours);
    std::printf("git status --porcelain, %d notes: %.1f ms (shell start %.1f ms taken off)\n", kNotes,
                reading, shell);
    std::printf("ratio to 400 ms + one git status: %.2f (target <= 1.5)\n", ours / (400.0 + reading));
    loop.core.git.reset();
    std::filesystem::remove_all(base);
    return 0;
}
