// The git worker under load, in a repository of 10,000 commits written with git fast-import where one note
// changed in the first commit only, so a walk of its history looks at every commit before its one page:
// - how long a status reading waits behind that walk (from its sending until the worker starts it), beside
//   the longest stretch of the walk between two points where it serves other jobs (its start, every 200
//   commits, its page; target: the wait <= one stretch) and `git status` of the same repository;
// - 1,000 diff requests for 10 files queued behind a busy worker: how many diffs it reads (target: <= 10).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_git/work/worker.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel_core::paths::Path;
using ostrel_git::work::Done;
using ostrel_git::work::Job;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The real repository, noting the walk's pause points, when each reading starts and how many diffs are
// read; a reading of the folder "hold" waits until released.
class Watched : public ostrel_git::work::Layer {
  public:
    // When the walk started, reached each pause point and sent its page (the walk's thread only).
    std::vector<Clock::time_point> pauses;
    std::atomic<int> diffs{0};
    std::atomic<bool> walking{false};

    void log(const Path& vault, const std::optional<Path>& file,
             const std::function<bool(ostrel_git::repo::Step)>& callback) override {
        pauses.push_back(Clock::now());
        walking = true;
        Layer::log(vault, file, [&](ostrel_git::repo::Step step) {
            if (!std::holds_alternative<ostrel_git::repo::Step::Stopped>(step.kind))
                pauses.push_back(Clock::now());
            return callback(std::move(step));
        });
    }
    ostrel_git::repo::Read state(const Path& vault) override {
        if (vault == Path("hold")) {
            std::unique_lock lock(mutex_);
            gate_.wait(lock, [&] { return released_; });
            return {};
        }
        {
            std::lock_guard lock(mutex_);
            started_.push_back(Clock::now());
        }
        return Layer::state(vault);
    }
    std::expected<ostrel_core::git::FileDiff, ostrel_core::git::Problem> diff(
        const Path& vault, const Path& file, const std::optional<std::string>& commit) override {
        ++diffs;
        return Layer::diff(vault, file, commit);
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        gate_.notify_all();
    }
    std::vector<Clock::time_point> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool released_ = false;
    std::vector<Clock::time_point> started_;
};

std::string history() {
    std::ostringstream out;
    for (int mark = 1; mark <= 10000; ++mark) {
        const std::string file = mark == 1 ? "vault/n.md" : "vault/other.md";
        const std::string content = std::to_string(mark) + "\n";
        out << "commit refs/heads/main\nmark :" << mark << "\ncommitter B <b@example.org> "
            << 1700000000 + mark << " +0000\ndata 2\nc\n";
        if (mark > 1) out << "from :" << mark - 1 << "\n";
        out << "M 100644 inline " << file << "\ndata " << content.size() << "\n" << content << "\n";
        if (mark == 1)
            for (int f = 0; f < 10; ++f) out << "M 100644 inline vault/f" << f << ".md\ndata 4\none\n\n";
    }
    return out.str();
}

}  // namespace

int main() {
    const auto scratch = bench_git::scratch("git worker");
    if (!scratch) return 0;
    const fsys::path dir = *scratch;
    const fsys::path repo = dir / "repo";
    fsys::create_directories(repo);
    std::ofstream(dir / "stream") << history();
    const std::string git = bench_git::git_in(repo, dir / "home");
    // glibc's heap trimming makes fast-import of a long history very slow on some machines.
    if (!bench_git::run(git + "init -q -b main && GLIBC_TUNABLES=glibc.malloc.top_pad=268435456 " + git +
                        "fast-import --quiet < ../stream && " + git + "checkout -q -f main")) {
        std::printf("git worker: the repository could not be made\n");
        return 0;
    }
    const Path vault((repo / "vault").string());
    for (int f = 0; f < 10; ++f) std::ofstream(repo / "vault" / ("f" + std::to_string(f) + ".md")) << "two\n";

    std::printf("git worker, one note's history in 10,000 commits\n");
    {
        auto layer = std::make_shared<Watched>();
        auto worker = *ostrel_git::work::Worker::start([] {}, layer);
        (void)worker.jobs.send({Job::Log{vault, Path("n.md"), 1}});
        // The readings meet the walk under way, not the worker taking the walk up.
        while (!layer->walking) std::this_thread::yield();
        std::vector<double> waits;
        bool paged = false;
        for (std::uint64_t ticket = 1; ticket <= 50 && !paged; ++ticket) {
            const auto sent = Clock::now();
            (void)worker.jobs.send({Job::State{vault, 0, ticket}});
            while (true) {
                auto done = worker.done.receive();
                if (!done) return 1;
                if (std::holds_alternative<Done::Page>(done->kind)) {
                    paged = true;
                    continue;
                }
                break;
            }
            waits.push_back(ms_between(sent, layer->started().back()));
        }
        if (!paged) (void)worker.done.receive();
        double stretch = 0;
        for (std::size_t i = 1; i < layer->pauses.size(); ++i)
            stretch = std::max(stretch, ms_between(layer->pauses[i - 1], layer->pauses[i]));
        const double status =
            bench_git::median(
                {bench_git::timed_ms([&] { (void)bench_git::run(git + "status --porcelain >/dev/null"); }),
                 bench_git::timed_ms([&] { (void)bench_git::run(git + "status --porcelain >/dev/null"); }),
                 bench_git::timed_ms([&] { (void)bench_git::run(git + "status --porcelain >/dev/null"); })}) -
            bench_git::shell_ms();
        const double worst = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
        std::printf(
            "  %zu readings during the walk: wait median %.2f ms, worst %.2f ms; longest stretch "
            "%.2f ms %s; git status %.2f ms\n",
            waits.size(), waits.empty() ? 0 : bench_git::median(waits), worst, stretch,
            worst <= stretch ? "(target ok)" : "(target: SLOW)", std::max(status, 0.0));
    }
    {
        auto layer = std::make_shared<Watched>();
        auto worker = *ostrel_git::work::Worker::start([] {}, layer);
        (void)worker.jobs.send({Job::State{Path("hold"), 0, 0}});
        for (int i = 0; i < 1000; ++i)
            (void)worker.jobs.send({Job::Diff{vault, Path("f" + std::to_string(i % 10) + ".md"), std::nullopt,
                                              std::uint64_t(i)}});
        const auto t0 = Clock::now();
        layer->release();
        std::size_t results = 0;
        while (results < 11) {
            if (!worker.done.receive()) break;
            ++results;
        }
        const double took = ms_between(t0, Clock::now());
        const double peer =
            bench_git::timed_ms([&] { (void)bench_git::run(git + "diff --no-color >/dev/null"); }) -
            bench_git::shell_ms();
        std::printf(
            "  1,000 queued diffs of 10 files: %d read in %.2f ms %s; git diff of the 10 files %.2f ms\n",
            layer->diffs.load(), took, layer->diffs.load() <= 10 ? "(target ok)" : "(target: SLOW)",
            std::max(peer, 0.0));
    }
    fsys::remove_all(dir);
    return 0;
}
