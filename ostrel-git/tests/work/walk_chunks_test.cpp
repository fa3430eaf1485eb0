// The worker's history walk over a real repository: a long walk serves the readings that arrive while it
// runs at its pause points, so none waits longer than one stretch of 200 commits.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "ostrel_git/work/worker.hpp"
#include "support/git_fixture.hpp"
#include "support/git_history.hpp"
#include "support/work_layer.hpp"

namespace walk_chunks_test {

using ostrel_core::paths::Path;
using ostrel_git::work::Done;
using ostrel_git::work::Job;
using ostrel_git::work::Worker;

// The real repository, counting the walk's pause points and noting how many had passed when each reading
// was served.
class Counted : public ostrel_git::work::Layer {
  public:
    std::atomic<std::size_t> pauses{0};

    void log(const Path& vault, const std::optional<Path>& file,
             const std::function<bool(ostrel_git::repo::Step)>& callback) override {
        Layer::log(vault, file, [&](ostrel_git::repo::Step step) {
            if (std::holds_alternative<ostrel_git::repo::Step::Pause>(step.kind)) ++pauses;
            return callback(std::move(step));
        });
    }
    ostrel_git::repo::Read state(const Path& vault) override {
        {
            std::lock_guard lock(mutex_);
            served_.push_back(pauses.load());
        }
        return Layer::state(vault);
    }
    std::vector<std::size_t> served() const {
        std::lock_guard lock(mutex_);
        return served_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::size_t> served_;
};

TEST(WorkerWalkChunks, ReadingsWaitAtMostOneStretch) {
    ostrel_git_test::GitFixture f;
    // The file changed in the first of 2,000 commits only: the walk looks at every commit before its one
    // page, with 9 pause points on the way. (bench/git_worker_bench.cpp walks 10,000.)
    constexpr int kCommits = 2000;
    std::vector<ostrel_git_test::Made> commits;
    for (int i = 0; i < kCommits; ++i) {
        const std::string file = i == 0 ? "v/n.md" : "v/other.md";
        commits.push_back({"c" + std::to_string(i), 1767000000 + i, {}, {{file, std::to_string(i) + "\n"}}});
    }
    ostrel_git_test::import(f, commits);
    auto layer = std::make_shared<Counted>();
    auto worker = *Worker::start([] {}, layer);
    const Path vault = f.path("w/v");

    ASSERT_TRUE(worker.jobs.send({Job::Log{vault, Path("n.md"), 1}}));
    std::vector<std::size_t> sent;
    bool paged = false;
    for (std::uint64_t ticket = 1; ticket <= 12; ++ticket) {
        sent.push_back(layer->pauses.load());
        ASSERT_TRUE(worker.jobs.send({Job::State{vault, 0, ticket}}));
        while (true) {
            auto done = worker.done.receive_for(std::chrono::seconds(60));
            ASSERT_TRUE(done.value);
            if (const auto* page = std::get_if<Done::Page>(&done.value->kind)) {
                EXPECT_TRUE(page->first);
                ASSERT_EQ(page->page.commits.size(), 1u);
                EXPECT_EQ(page->page.commits[0].summary, "c0");
                paged = true;
                continue;
            }
            ASSERT_EQ(std::get<Done::State>(done.value->kind).ticket, ticket);
            break;
        }
    }
    const auto served = layer->served();
    ASSERT_EQ(served.size(), sent.size());
    std::size_t during = 0;
    for (std::size_t i = 0; i < served.size(); ++i) {
        SCOPED_TRACE("reading " + std::to_string(i + 1));
        EXPECT_LE(served[i], sent[i] + 1);
        if (served[i] < kCommits / 200 - 1) ++during;
    }
    // The readings did meet the walk under way.
    EXPECT_GT(during, 0u);
    if (!paged) {
        auto done = worker.done.receive_for(std::chrono::seconds(60));
        ASSERT_TRUE(done.value);
        EXPECT_TRUE(std::holds_alternative<Done::Page>(done.value->kind));
    }
}

}  // namespace walk_chunks_test
