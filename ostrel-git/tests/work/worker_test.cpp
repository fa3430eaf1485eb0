#include "ostrel_git/work/worker.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "ostrel_core/secrets/memory_store.hpp"
#include "support/work_layer.hpp"

namespace worker_test {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;
using ostrel_git::work::Done;
using ostrel_git::work::Job;
using ostrel_git::work::Receiver;
using ostrel_git::work::Worker;
using ostrel_git_test::message_problem;
using ostrel_git_test::WorkLayer;
namespace net = ostrel_git::net;

constexpr auto kPatience = std::chrono::seconds(20);

// A worker over a layer of the test's, counting its wake-ups.
struct Started {
    std::shared_ptr<WorkLayer> layer = std::make_shared<WorkLayer>();
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    Worker worker;

    Started() : worker(*Worker::start([w = wakes] { ++*w; }, layer)) {}

    void send(Job job) { ASSERT_TRUE(worker.jobs.send(std::move(job))); }
};

// The next `n` results in a line each; "<none>" for one that did not come.
std::vector<std::string> next(Receiver<Done>& from, std::size_t n) {
    std::vector<std::string> got;
    for (std::size_t i = 0; i < n; ++i) {
        auto taken = from.receive_for(kPatience);
        got.push_back(taken.value ? ostrel_git_test::told(*taken.value) : "<none>");
    }
    return got;
}

// Every result until the channel closes.
std::vector<std::string> all(Receiver<Done>& from) {
    std::vector<std::string> got;
    while (true) {
        auto taken = from.receive_for(kPatience);
        if (!taken.value) break;
        got.push_back(ostrel_git_test::told(*taken.value));
    }
    return got;
}

const Path kRoot("v");

// Jobs that pile up while a long reading runs: only the newest of each reading stays queued, where it was
// sent last; nothing else is dropped or moved ahead.
TEST(WorkerQueue, BehindALongJob) {
    struct Case {
        const char* name;
        std::vector<Job> jobs;
        std::vector<std::string> done;
    };
    const Case cases[] = {
        {"three readings and the diffs of a.md",
         {{Job::State{kRoot, 0, 2}},
          {Job::State{kRoot, 0, 3}},
          {Job::State{kRoot, 0, 4}},
          {Job::Diff{kRoot, Path("a.md"), "c1", 5}},
          {Job::Diff{kRoot, Path("a.md"), "c1", 6}},
          {Job::Diff{kRoot, Path("a.md"), "c2", 7}}},
         {"state 4", "diff 6", "diff 7"}},
        {"a commit before a reading",
         {{Job::Commit{kRoot, "m", {}, 0, 1}}, {Job::State{kRoot, 0, 2}}},
         {"finished 0 Committed", "state 2"}},
        {"a reading replaced from behind a commit",
         {{Job::State{kRoot, 0, 2}}, {Job::Commit{kRoot, "m", {}, 0, 1}}, {Job::State{kRoot, 0, 3}}},
         {"finished 0 Committed", "state 3"}},
        {"questions, plans and suggestions",
         {{Job::Query{{}, kRoot, {}, 2, {}}},
          {Job::Suggest{false, 0, kRoot, Path(""), {}, {}, 0, 3}},
          {Job::Plan{kRoot, 4, 7}},
          {Job::Query{{}, kRoot, {}, 5, {}}},
          {Job::Plan{kRoot, 6, 8}},
          {Job::Suggest{false, 0, kRoot, Path(""), {}, {}, 0, 7}}},
         {"answer 2 answered", "planned 4 7", "answer 5 answered", "planned 6 8", "described 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        s.send({Job::State{Path("slow"), 0, 1}});
        s.layer->wait_held();
        for (const Job& job : c.jobs) s.send(job);
        s.layer->release();
        std::vector<std::string> want{"state 1"};
        want.insert(want.end(), c.done.begin(), c.done.end());
        EXPECT_EQ(next(s.worker.done, want.size()), want);
        // Nothing else was left queued: a later reading is the next result.
        s.send({Job::State{kRoot, 0, 99}});
        EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"state 99"});
        // Once the thread has ended, every result has had its one wake-up.
        { auto gone = std::move(s.worker.jobs); }
        EXPECT_EQ(all(s.worker.done), std::vector<std::string>{});
        EXPECT_EQ(s.wakes->load(), static_cast<int>(want.size()) + 1);
    }
}

// After a page the walk waits for a `More` of its own generation, serving other jobs meanwhile; a stale
// `More` is taken without effect.
TEST(WorkerWalk, PagesComeWhenAskedFor) {
    Started s;
    s.send({Job::Log{kRoot, Path("a.md"), 1}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"page 1 a.md#0 first"});
    s.send({Job::State{kRoot, 0, 2}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"state 2"});
    s.send({Job::More{0}});
    s.send({Job::State{kRoot, 0, 3}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"state 3"});
    s.send({Job::More{1}});
    s.send({Job::More{1}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"page 1 a.md#1"});
    s.send({Job::More{1}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"page 1 a.md#2"});
    s.send({Job::State{kRoot, 0, 4}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"state 4"});
    EXPECT_EQ(s.layer->calls(),
              (std::vector<std::string>{"log a.md", "state v", "state v", "walked a.md", "state v"}));
}

// A new history or an end, sent while a walk waits after a page, ends the walk at once; the new walk's
// first page says so.
TEST(WorkerWalk, LogOrStopEndsAWaitingWalk) {
    struct Case {
        const char* name;
        Job job;
        std::string done;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"log",
         {Job::Log{kRoot, Path("b.md"), 2}},
         "page 2 b.md#0 first",
         {"log a.md", "ended a.md", "log b.md", "state v"}},
        {"stop", {Job::Stop{}}, "state 2", {"log a.md", "ended a.md", "state v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        s.send({Job::Log{kRoot, Path("a.md"), 1}});
        EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"page 1 a.md#0 first"});
        s.send(c.job);
        s.send({Job::State{kRoot, 0, 2}});
        if (std::holds_alternative<Job::Log>(c.job.kind))
            EXPECT_EQ(next(s.worker.done, 2), (std::vector<std::string>{c.done, "state 2"}));
        else
            EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{c.done});
        EXPECT_EQ(s.layer->calls(), c.calls);
    }
}

// At a pause point inside a long stretch without a page the walk serves the queue, and gives way to a new
// history.
TEST(WorkerWalk, PausePointsServeTheQueue) {
    Started s;
    s.layer->pages = 1;
    s.layer->pauses = 2;
    std::latch walking(1), sent(1);
    s.layer->at_pause = [&](std::size_t pause) {
        if (pause != 0) return;
        walking.count_down();
        sent.wait();
    };
    s.send({Job::Log{kRoot, Path("a.md"), 1}});
    walking.wait();
    s.send({Job::State{kRoot, 0, 2}});
    sent.count_down();
    EXPECT_EQ(next(s.worker.done, 2), (std::vector<std::string>{"state 2", "page 1 a.md#0 first"}));

    Started t;
    t.layer->pauses = 2;
    std::latch walking_t(1), sent_t(1);
    std::atomic<bool> once{false};
    t.layer->at_pause = [&](std::size_t) {
        if (once.exchange(true)) return;
        walking_t.count_down();
        sent_t.wait();
    };
    t.send({Job::Log{kRoot, Path("a.md"), 1}});
    walking_t.wait();
    t.send({Job::Log{kRoot, Path("b.md"), 2}});
    sent_t.count_down();
    EXPECT_EQ(next(t.worker.done, 1), std::vector<std::string>{"page 2 b.md#0 first"});
    EXPECT_EQ(t.layer->calls(), (std::vector<std::string>{"log a.md", "ended a.md", "log b.md"}));
}

// The worker thread ends when a job throws (its results channel then reads closed, after one wake-up),
// when the service drops its end of the jobs, and when a result cannot be sent.
TEST(WorkerEnd, ThreadEnds) {
    {
        SCOPED_TRACE("a job that throws");
        Started s;
        s.send({Job::State{Path("throw"), 0, 1}});
        auto taken = s.worker.done.receive_for(kPatience);
        EXPECT_FALSE(taken.value);
        EXPECT_TRUE(taken.closed);
        // The wake-up follows the closing, so that the main thread finds the channel closed.
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (s.wakes->load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(s.wakes->load(), 1);
        EXPECT_FALSE(s.worker.jobs.send({Job::State{kRoot, 0, 2}}));
    }
    {
        SCOPED_TRACE("the jobs dropped");
        Started s;
        s.send({Job::State{Path("slow"), 0, 1}});
        s.layer->wait_held();
        { auto gone = std::move(s.worker.jobs); }
        s.layer->release();
        EXPECT_EQ(all(s.worker.done), std::vector<std::string>{"state 1"});
        EXPECT_EQ(s.wakes->load(), 1);
    }
    {
        SCOPED_TRACE("nobody takes the results");
        Started s;
        s.worker.done.close();
        s.send({Job::State{kRoot, 0, 1}});
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (s.worker.jobs.send({Job::Stop{}}) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(s.worker.jobs.send({Job::Stop{}}));
        EXPECT_EQ(s.wakes->load(), 0);
    }
}

const std::string kStopped = "\"Git stopped working unexpectedly.\"";

// A remote thread sends its progress, then where it went, then its result; a pull's fetch becomes
// `Pulled` for the service to merge. A run that throws still ends with exactly one `Finished`.
TEST(WorkerThreads, RemoteResults) {
    struct Case {
        const char* name;
        std::uint8_t op;
        std::function<net::Ended(net::Wire&)> run;
        std::function<std::variant<ostrel_git::repo::Pulled, net::Cancelled, Problem>(net::Wire&)> pull;
        std::vector<std::string> done;
        int wakes;
    };
    auto pulled =
        ostrel_git::repo::Pulled{"refs/heads/main", "refs/remotes/origin/main", "u1", {}, false, false};
    const Case cases[] = {
        {"fetch",
         7,
         [](net::Wire& w) {
             w.tell(net::Update{1, 2, 10, {}});
             w.signs.destination = net::Destination{"", "https://h.example/r.git", "", 1};
             return net::Ended{net::Fetched{}};
         },
         {},
         {"progress 1/2", "report https://h.example/r.git", "finished 7 Fetched"},
         2},
        {"push refused",
         8,
         [](net::Wire&) { return net::Ended{message_problem("refused")}; },
         {},
         {"report -", "finished 8 \"refused\""},
         1},
        {"pull", 9, {}, [&](net::Wire&) { return pulled; }, {"report -", "pulled u1"}, 1},
        {"pull cancelled",
         9,
         {},
         [](net::Wire&) { return net::Cancelled{}; },
         {"report -", "finished 9 Cancelled"},
         1},
        {"fetch that throws",
         7,
         [](net::Wire&) -> net::Ended { throw std::runtime_error("inside libgit2"); },
         {},
         {"finished 7 " + kStopped},
         1},
        {"pull that throws",
         9,
         {},
         [](net::Wire&) -> std::variant<ostrel_git::repo::Pulled, net::Cancelled, Problem> { throw 1; },
         {"finished 9 " + kStopped},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        s.layer->run_is = c.run;
        s.layer->pull_is = c.pull;
        ASSERT_TRUE(s.worker.remote(c.op, kRoot, 5, {}, {}));
        { auto gone = std::move(s.worker.side.first); }
        EXPECT_EQ(all(s.worker.side.second), c.done);
        EXPECT_EQ(s.wakes->load(), c.wakes);
    }
}

// A store that throws, as a broken library might.
class ThrowingStore : public ostrel_core::secrets::Store {
  public:
    ostrel_core::errors::Result<std::optional<ostrel_core::secrets::Secret>> get(std::string_view) override {
        throw std::runtime_error("broken");
    }
    ostrel_core::errors::Status set(std::string_view, std::string_view) override {
        throw std::runtime_error("broken");
    }
};

// Keeping and forgetting a sign-in: a password store this system does not have sends the sign-in to the
// settings; any other failure of the store is told, and a forget that failed does not pretend otherwise.
TEST(WorkerThreads, SecretResults) {
    using ostrel_core::errors::ErrorKind;
    using ostrel_core::secrets::Secret;
    struct Case {
        const char* name;
        std::uint8_t op;
        std::optional<std::string> vault;
        std::optional<std::pair<std::string, ErrorKind>> failure;
        std::string done;
        // What the store holds for the sign-in's account afterwards.
        std::optional<std::string> entry;
    };
    const Case cases[] = {
        {"keep", 10, {}, {}, "secret 10 h.example - ann\npw -", "ann\npw"},
        {"keep for a vault", 10, "/v", {}, "secret 10 h.example /v ann\npw -", "ann\npw"},
        {"keep without a store",
         10,
         {},
         std::pair{"No Secret Service is reachable.", ErrorKind::Unavailable},
         "secret 10 h.example - ann\npw - in settings",
         {}},
        {"keep in a locked keyring",
         10,
         {},
         std::pair{"The keyring is locked.", ErrorKind::Other},
         "secret 10 h.example - ann\npw The keyring is locked.",
         {}},
        {"forget", 11, {}, {}, "secret 11 h.example - ann\npw -", {}},
        {"forget without a store",
         11,
         {},
         std::pair{"No Secret Service is reachable.", ErrorKind::Unavailable},
         "secret 11 h.example - ann\npw - in settings",
         "old"},
        {"forget in a locked keyring",
         11,
         {},
         std::pair{"The keyring is locked.", ErrorKind::Other},
         "secret 11 h.example - ann\npw The keyring is locked.",
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        ostrel_core::secrets::MemoryStore store;
        ASSERT_TRUE(store.set("other", "x"));
        if (c.op == 11) {
            ASSERT_TRUE(store.set("git:h.example", "old"));
        }
        if (c.failure) store.fail_with(c.failure->first, c.failure->second);
        ASSERT_TRUE(s.worker.keep(c.op, "h.example", c.vault, Secret("ann\npw"), 4, store));
        { auto gone = std::move(s.worker.side.first); }
        EXPECT_EQ(all(s.worker.side.second), std::vector<std::string>{c.done});
        store.fail_with(std::nullopt);
        const auto account = c.vault ? "git:h.example vault:" + *c.vault : std::string("git:h.example");
        const auto entry = store.get(account);
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry ? std::optional<std::string>((*entry)->view()) : std::nullopt, c.entry);
        EXPECT_EQ(store.get("other")->value_or(Secret()), Secret("x"));
    }
    {
        SCOPED_TRACE("a store that throws");
        Started s;
        ThrowingStore store;
        ASSERT_TRUE(s.worker.keep(10, "h.example", {}, Secret("pw"), 4, store));
        { auto gone = std::move(s.worker.side.first); }
        EXPECT_EQ(all(s.worker.side.second), std::vector<std::string>{"finished 10 " + kStopped});
        EXPECT_EQ(s.wakes->load(), 1);
    }
}

std::string thread_name() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A store that notes the name of the thread that keeps a secret in it.
class NamingStore : public ostrel_core::secrets::Store {
  public:
    std::string name;
    ostrel_core::errors::Result<std::optional<ostrel_core::secrets::Secret>> get(
        std::string_view key) override {
        return kept.get(key);
    }
    ostrel_core::errors::Status set(std::string_view key, std::string_view value) override {
        name = thread_name();
        return kept.set(key, value);
    }

  private:
    ostrel_core::secrets::MemoryStore kept;
};

// Each thread carries its name, cut to the 15 bytes Linux keeps.
TEST(WorkerThreads, Names) {
    Started s;
    std::string worker, remote;
    s.layer->pages = 1;
    s.layer->pauses = 1;
    s.layer->at_pause = [&](std::size_t) { worker = thread_name(); };
    s.layer->run_is = [&](net::Wire&) {
        remote = thread_name();
        return net::Ended{net::Fetched{}};
    };
    s.send({Job::Log{kRoot, Path("a.md"), 1}});
    EXPECT_EQ(next(s.worker.done, 1), std::vector<std::string>{"page 1 a.md#0 first"});
    NamingStore store;
    ASSERT_TRUE(s.worker.remote(7, kRoot, 1, {}, {}));
    ASSERT_TRUE(s.worker.keep(10, "h.example", {}, ostrel_core::secrets::Secret("pw"), 1, store));
    { auto gone = std::move(s.worker.side.first); }
    EXPECT_EQ(all(s.worker.side.second).size(), 3u);
    EXPECT_EQ(worker, "ostrel-git");
    EXPECT_EQ(remote, "ostrel-git-remo");
    EXPECT_EQ(store.name, "ostrel-git-secr");
}

}  // namespace worker_test
