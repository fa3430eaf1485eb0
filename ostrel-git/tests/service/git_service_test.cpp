// The git service's operations against a worker whose job channel the test reads: which requests may run
// in which state, what each one hands over, the agent's tickets, and what turning to another folder drops.
// Remote and sign-in runs start real threads over a layer of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/secrets/memory_store.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/service/git.hpp"
#include "support/core_setup.hpp"
#include "support/gated_store.hpp"
#include "support/host_doubles.hpp"

namespace git_service_test {

using namespace std::chrono_literals;
using ostrel_core::git::Expectation;
using ostrel_core::git::Problem;
using ostrel_core::git::Query;
using ostrel_core::git::ReadAnswer;
using ostrel_core::git::Standing;
using ostrel_core::git::State;
using ostrel_core::paths::Path;
using ostrel_core::secrets::Secret;
using ostrel_git::Git;
using ostrel_git::work::Done;
using ostrel_git::work::Job;
namespace op = ostrel_core::git::op;
namespace work = ostrel_git::work;

// What a pull's fetch leaves to merge.
ostrel_git::repo::Pulled merged() {
    // `plain` is false here and set to true where a test stands for a merge without a pull. The
    // branch name lets a test tell this source from another one.
    ostrel_git::repo::Pulled p;
    p.branch = "refs/heads/main";
    p.plain = false;
    return p;
}

// A layer whose remote runs wait until the test lets them end, or until they are cancelled; it records
// the signs each run was given.
class HeldRemote : public work::Layer {
    using Ended = ostrel_git::net::Ended;

  public:
    // The path is ignored: fetch, push and pull all go through run(), so holding, refusing and
    // recording work the same for the three.
    Ended fetch(const Path&, ostrel_git::net::Wire& wire) override { return run(wire); }
    Ended push(const Path&, ostrel_git::net::Wire& wire) override { return run(wire); }
    std::variant<ostrel_git::repo::Pulled, ostrel_git::net::Cancelled, Problem> pull(
        const Path&, ostrel_git::net::Wire& wire) override {
        // Passes on a cancel or a refusal as it is. A run that ended well becomes merged(), which
        // has the service go on with the merge on its worker: a pull thus has a part on a thread
        // and a part as a job.
        Ended ended = run(wire);
        if (std::holds_alternative<ostrel_git::net::Cancelled>(ended)) return ostrel_git::net::Cancelled{};
        if (auto* problem = std::get_if<Problem>(&ended)) return std::move(*problem);
        return merged();
    }

    // Stays in force until hold(): runs that start later end at once too.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    // Returns a copy taken under the lock, as the run writes it on another thread. Tests poll this
    // to learn that a run has started and what it was told to expect.
    std::optional<ostrel_git::net::Expect> expected() {
        std::lock_guard lock(mutex_);
        return expect_;
    }
    std::optional<std::pair<std::string, std::string>> own() {
        std::lock_guard lock(mutex_);
        return own_;
    }
    // The kept sign-ins the last run was given, by account name.
    std::map<std::string, std::string> secrets() {
        std::lock_guard lock(mutex_);
        return secrets_;
    }
    // The next run reaches `to` and is then refused with `problem`.
    void refuse_next(ostrel_git::net::Destination to, Problem problem) {
        // Kept for one run only, since run() takes both values out when it uses them. Call it
        // before the run is started.
        std::lock_guard lock(mutex_);
        reach_ = std::move(to);
        refuse_ = std::move(problem);
    }
    // The next run waits again until released.
    void hold() {
        std::lock_guard lock(mutex_);
        released_ = false;
    }
    // The runs that returned.
    int ended() {
        // Goes up for refused and cancelled runs as well. Tests note the number before a run and
        // poll until it grows, which says the layer is done, not yet that the service has taken in
        // the result.
        std::lock_guard lock(mutex_);
        return ended_;
    }

  private:
    // Records what the run was given before it refuses or waits, so a test can look at the signs
    // while the run is still held. The refusal comes before the wait, so a refused run ends even
    // when the layer is on hold.
    Ended run(ostrel_git::net::Wire& wire) {
        std::unique_lock lock(mutex_);
        expect_ = wire.signs.expect;
        own_ = wire.signs.own;
        // Without this an account from an earlier run would still be listed, and the check that a
        // forgotten sign-in is no longer sent would fail.
        secrets_.clear();
        for (const auto& [account, secret] : wire.signs.secrets) secrets_.emplace(account, secret.view());
        // exchange() takes the refusal out, so the next run is an ordinary one. The destination is
        // written into the signs as a real run would after reaching its remote; the service keeps
        // it for going again after a sign-in.
        if (std::optional<Problem> refused = std::exchange(refuse_, std::nullopt)) {
            wire.signs.destination = std::exchange(reach_, std::nullopt);
            ++ended_;
            return std::move(*refused);
        }
        // A limit for a test that does not release its run: after 10 s it ends as if released
        // instead of hanging the test program.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!released_ && !wire.cancel.load() && std::chrono::steady_clock::now() < deadline) {
            // The lock is given up while sleeping, otherwise release(), hold() and the reading
            // methods would block for as long as the run waits. It is taken again before released_
            // is read.
            lock.unlock();
            std::this_thread::sleep_for(2ms);
            lock.lock();
        }
        ++ended_;
        // Looked at after the wait, so a run that is both released and cancelled ends as
        // cancelled.
        if (wire.cancel.load()) return ostrel_git::net::Cancelled{};
        return ostrel_git::net::Fetched{};
    }
    // Guards all the fields below: the test's thread sets and reads them while a run's thread does
    // the same.
    std::mutex mutex_;
    bool released_ = false;
    int ended_ = 0;
    std::optional<ostrel_git::net::Expect> expect_;
    std::optional<std::pair<std::string, std::string>> own_;
    std::map<std::string, std::string> secrets_;
    std::optional<ostrel_git::net::Destination> reach_;
    std::optional<Problem> refuse_;
};

// The worker the service starts: the test reads its jobs and answers in its place.
struct Captured {
    // The worker's ends of the two channels stay with the test: it receives the jobs and holds the
    // sender of the answers. Both are empty until the service first starts a worker.
    std::optional<work::Receiver<Job>> jobs;
    // Resetting this closes the channel, which the service sees as its worker thread having ended.
    std::optional<work::Sender<Done>> done;
    std::shared_ptr<HeldRemote> layer = std::make_shared<HeldRemote>();
    // Counts attempts, failed ones included.
    int starts = 0;
    bool fails = false;

    // Reads `fails` and `layer` through `this` at each start, so a test can let one start fail and
    // the next succeed with the same starter.
    Git::Starter starter() {
        return [this](work::Wake wake) -> ostrel_core::errors::Result<work::Worker> {
            ++starts;
            // EAGAIN is what the system gives when it cannot create another thread.
            if (fails) return std::unexpected(ostrel_core::errors::Error::os(EAGAIN));
            auto [job_in, job_out] = work::channel<Job>();
            auto [done_in, done_out] = work::channel<Done>();
            // A second start replaces the old ends, so jobs() and done() speak to the newest
            // worker only.
            jobs.emplace(std::move(job_out));
            done.emplace(std::move(done_in));
            return work::Worker{std::move(job_in), std::move(done_out), work::channel<Done>(),
                                std::move(wake), layer};
        };
    }
};

// A job as a line: its kind and what the test checks of it.
std::string line_of(const Job& job) {
    // One overload per kind of job. A kind added to the variant does not compile here until it has
    // a line of its own, so no job can go unnoticed by the tests.
    struct Line {
        std::string operator()(const Job::State& j) const { return "State " + std::to_string(j.ticket); }
        std::string operator()(const Job::Log& j) const {
            return "Log " + j.path.bytes() + " " + std::to_string(j.gen);
        }
        std::string operator()(const Job::More& j) const { return "More " + std::to_string(j.gen); }
        std::string operator()(const Job::Stop&) const { return "Stop"; }
        std::string operator()(const Job::Diff& j) const {
            // "-" stands for no commit, that is for the uncommitted changes; the same sign stands
            // for no limit in a query.
            return "Diff " + j.path.bytes() + " " + j.commit.value_or("-") + " " + std::to_string(j.ticket);
        }
        std::string operator()(const Job::Suggest& j) const {
            // The fingerprint is printed only when the worker may answer "unchanged": "Suggest"
            // asks for a full description, "Suggest reuse 7" for one only if the changes no longer
            // match 7.
            return "Suggest" + (j.reuse ? " reuse " + std::to_string(j.fingerprint) : std::string());
        }
        std::string operator()(const Job::Query& j) const {
            return "Query " + std::to_string(j.ticket) + " " + (j.limit ? std::to_string(*j.limit) : "-");
        }
        std::string operator()(const Job::Plan& j) const {
            // The operation is a small integer and is printed as a number, so a plan for a fetch
            // with ticket 1 reads "Plan 1 7".
            return "Plan " + std::to_string(j.ticket) + " " + std::to_string(j.op);
        }
        std::string operator()(const Job::Commit& j) const {
            // Only whether there is an expectation is printed, not what it holds. Tests that care
            // about its content look at the service's own fields.
            return "Commit " + j.message + (j.expect ? " expecting" : "");
        }
        std::string operator()(const Job::Merge& j) const {
            return std::string("Merge") + (j.pulled ? " pulled" : "") + (j.expect ? " expecting" : "");
        }
        std::string operator()(const Job::Resolve& j) const {
            return "Resolve " + j.path.bytes() + (j.keep ? " keep" : "") + (j.expect ? " expecting" : "");
        }
        std::string operator()(const Job::Abort& j) const {
            return std::string("Abort") + (j.expect ? " expecting" : "");
        }
        std::string operator()(const Job::Identify& j) const { return "Identify " + j.name + " " + j.email; }
        std::string operator()(const Job::Init&) const { return "Init"; }
        std::string operator()(const Job::SetRemote& j) const { return "SetRemote " + j.address; }
    };
    return std::visit(Line{}, job.kind);
}

// The notices among the effects: their title and text.
std::vector<std::string> notices(const ostrel_core::effects::Effects& out) {
    using Effect = ostrel_core::effects::Effect;
    std::vector<std::string> told;
    for (const Effect& e : out) {
        // A Failed has one text and no title, so its line ends in " | " with nothing behind it,
        // while a Report has text on both sides. The expected strings in the tests rely on that
        // difference.
        if (const auto* f = e.as<ostrel_core::effects::Failed>()) told.push_back(f->text + " | ");
        if (const auto* r = e.as<ostrel_core::effects::Report>()) told.push_back(r->title + " | " + r->body);
    }
    return told;
}

// Runs the real service inside a real core, with the worker's ends, the remote layer and the
// password store replaced. Tests drive it in three ways: they call an operation and read sent(),
// they answer for the worker through take(), and they call pump() to have results of threads taken
// in and due work started.
class GitService : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"a.md"});
        core.start_on(dir, docs);
        ASSERT_TRUE(core.vault.root);
        // Stops the vault's own watcher, so that file events cannot start readings at odd moments.
        // Tests that need a change in the vault raise watch_rounds themselves.
        core.vault.watch.reset();
        // The core owns the service; `git` is a plain pointer kept for the tests, which reach
        // fields the Host interface does not offer.
        auto owned = std::make_unique<Git>(worker.starter());
        git = owned.get();
        git->store_ = &store;
        core.git = std::move(owned);
        // Folder and state are set by hand as if a first reading had come in. Left to a pump,
        // turning to the vault would send a "State" job and take the first ticket, which several
        // tests expect to be free.
        git->folder = *core.vault.folder();
        git->state_ = State{repo()};
    }
    void TearDown() override {
        // Runs still on hold must end first, or settle() would pump for its full 10 s while they
        // wait.
        worker.layer->release();
        // Remote and sign-in threads end before the store goes.
        settle();
    }

    static ostrel_core::git::Repo repo() {
        ostrel_core::git::Repo r;
        // Branch and head agree with `found`, the standing a failed run reports, so an expectation
        // made from either is the same.
        r.branch = "main";
        r.head = "abc";
        r.host = "example.org";
        return r;
    }
    // The jobs sent since the last call.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        // No worker has been started yet, so there is no channel to read; to the tests that is the
        // same as no jobs.
        if (!worker.jobs) return out;
        while (auto taken = worker.jobs->try_receive().value) out.push_back(line_of(*taken));
        return out;
    }
    // Pumps until no remote or sign-in run is under way (its thread sent its result), for at most 10 s. A
    // merge of a pull runs on the worker, whose jobs the test answers.
    void settle() {
        auto threaded = [&] {
            const std::uint8_t d = git->doing();
            // A pull keeps its operation after its fetch ended, but has no progress any more. From
            // then on it waits for a worker's answer that only the test can give, so waiting for
            // it here would use up the whole time.
            const bool merging = d == op::pull && !git->progress();
            return !merging && (d == op::fetch || d == op::push || d == op::pull || d == op::sign_in ||
                                d == op::sign_out);
        };
        for (int i = 0; i < 1000 && threaded(); ++i) {
            std::this_thread::sleep_for(10ms);
            pump();
        }
    }
    // `now` can be passed in, so tests of delays step the clock themselves instead of sleeping.
    ostrel_core::effects::Effects pump(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        ostrel_core::effects::Effects out;
        core.lend(&ostrel_core::app::Core::git,
                  [&](ostrel_core::git::Host& h) { h.pump(core, now, docs, out); });
        return out;
    }
    // Ends the operation under way as the worker would.
    void finish(std::variant<work::Outcome, Problem> result) {
        Done::Finished end;
        end.result = std::move(result);
        // Epoch and operation are read from the service, so the result counts as the one it is
        // waiting for. A test for a late result builds its own Finished with an older epoch.
        end.epoch = git->epoch;
        end.op = git->doing();
        git->take(core, Done{std::move(end)});
    }

    // Ends the commit or merge under way as the worker does when git knows no name or address: with what
    // git would use now, and the standing (and a merge's source) the run found.
    void refuse_identity(std::optional<ostrel_git::repo::Pulled> source = std::nullopt) {
        // A run that failed for want of an identity must bring back enough to go again: the
        // standing it checked and, for a merge, the source it resolved. The service keeps both and
        // shows name and address as a proposal.
        Done::Finished end;
        end.name = "root";
        end.email = "root@host";
        end.again.emplace(found, std::move(source));
        end.result = Problem{Problem::NoIdentity{}};
        end.epoch = git->epoch;
        end.op = git->doing();
        git->take(core, Done{std::move(end)});
    }
    // Takes in a reading of the current folder.
    void reading(State state, bool transient = false, std::vector<Path> watch = {}) {
        // Uses the newest ticket in git->reads, so it passes as the last reading asked for.
        // `transient` marks a failure that may pass, such as a locked index; `watch` lists git
        // folders outside the vault.
        ostrel_git::repo::Read read;
        read.state = std::move(state);
        read.transient = transient;
        read.watch = std::move(watch);
        git->take(core, Done{Done::State{std::move(read), git->epoch, git->reads}});
    }
    // The outcome kept last, as the views read it.
    std::string told() const {
        // "-" means nothing was reported yet. A failure is "failed " plus its text, which is empty
        // when another notice already told the reason; a wanted identity shows the proposed name
        // and address; other outcomes are just "outcome".
        const ostrel_core::git::Report* r = git->outcome();
        if (r == nullptr) return "-";
        const auto* o = std::get_if<ostrel_core::git::Outcome>(&r->result);
        if (o == nullptr) return "failed " + std::get<Problem>(r->result).text();
        if (o->kind != ostrel_core::git::Outcome::NeedIdentity) return "outcome";
        return "identity " + o->name + " <" + o->email + ">";
    }

    // What the worker claims to have found when a run wants an identity. It equals repo() on
    // purpose; tests use a different head, "old", to see which of two standings was kept.
    const Standing found{"main", "abc", std::nullopt};
    Path dir;
    Captured worker;
    ostrel_core::secrets::MemoryStore store;
    Git* git = nullptr;
};

// The table is the rule for what a view or the agent may start. Refused requests are silent, so a
// caller learns of it only from an unchanged operation number or a missing ticket.
TEST_F(GitService, EachRequestRunsOnlyWhereItMay) {
    // Per situation, one letter per request in this order: commit, identify, init, set_remote, merge,
    // resolve, abort_merge, fetch, push, pull, sign_in, sign_out, plan, read of the status, read of a
    // file in conflict. "1": it began (or gave a ticket); "0": dropped without a word.
    const Problem unreadable{Problem::Message{"the index is damaged"}};
    struct Case {
        std::string name;
        bool folder;
        State state;
        std::uint8_t doing;
        std::string runs;
    };
    // Reading one row: "001000000011000" lets init, sign_in and sign_out through and nothing else,
    // as these need a folder but no repository that was read. During a fetch only the last three
    // pass, as plans and readings are answered beside an operation. After a failed read a file in
    // conflict can still be read, but not the status.
    const Case cases[] = {
        {"a read repository, idle", true, State{repo()}, op::none, "111111111111111"},
        {"an operation under way", true, State{repo()}, op::fetch, "000000000000111"},
        {"being read", true, State{State::Reading{}}, op::none, "001000000011000"},
        {"no repository", true, State{State::NoRepo{}}, op::none, "001000000011000"},
        {"a failed read", true, State{State::Failed{unreadable}}, op::none, "001000000011001"},
        {"no folder", false, State{repo()}, op::none, "000000000000000"},
    };
    using Call = std::function<bool(Git&)>;
    // Operations return nothing, so whether one began is seen by its number: op() changes when it
    // starts and stays when it was dropped. Plans and reads return a ticket instead and are judged
    // by that.
    auto began = [](std::function<void(Git&)> f) {
        return [f](Git& g) {
            const std::uint64_t before = g.op();
            f(g);
            return g.op() != before;
        };
    };
    ostrel_core::app::Core& c = core;
    const std::vector<Call> calls = {
        began([&](Git& g) { g.commit(c, "m"); }),
        began([&](Git& g) { g.identify(c, "A", "a@b"); }),
        began([&](Git& g) { g.init(c); }),
        began([&](Git& g) { g.set_remote(c, "https://example.org/r.git"); }),
        began([&](Git& g) { g.merge(c); }),
        began([&](Git& g) { g.resolve(c, Path("a.md"), false); }),
        began([&](Git& g) { g.abort_merge(c); }),
        began([&](Git& g) { g.fetch(c); }),
        began([&](Git& g) { g.push(c); }),
        began([&](Git& g) { g.pull(c); }),
        began([&](Git& g) { g.sign_in(c, "example.org", std::nullopt, "u", Secret("p")); }),
        began([&](Git& g) { g.sign_out(c, "example.org", std::nullopt); }),
        [&](Git& g) { return g.plan(c, op::fetch).has_value(); },
        [&](Git& g) { return g.read(c, Query{Query::Status{}}).has_value(); },
        [&](Git& g) { return g.read(c, Query{Query::InConflict{"a.md"}}).has_value(); },
    };
    // Remote runs started by the table end at once instead of waiting for a release that would not
    // come.
    worker.layer->release();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string runs;
        for (const Call& call : calls) {
            // Resets all that the previous request may have changed, so each letter in the row
            // depends on the situation alone and not on the order of the calls.
            git->change = ostrel_git::Change{};
            git->change.doing = k.doing;
            git->state_ = k.state;
            git->folder = k.folder ? std::optional<Path>(dir) : std::nullopt;
            const bool ran = call(*git);
            runs += ran ? '1' : '0';
            // A remote or sign-in run ends on its thread; its result is taken in before the next request.
            if (ran && git->doing() != k.doing) settle();
        }
        EXPECT_EQ(runs, k.runs);
    }
}

// An expectation belongs to the one operation that follows it. Were it kept, the second commit
// would be checked against a standing from before the first one, which that commit has just
// changed.
TEST_F(GitService, ACommitHandsOverItsMessageAndTheExpectationOnce) {
    const Expectation standing{Standing{"main", "abc", std::nullopt}, true};
    git->expecting(standing);
    const std::uint64_t rev = git->rev();
    git->commit(core, "fix typo");
    EXPECT_EQ(sent(), std::vector<std::string>{"Commit fix typo expecting"});
    EXPECT_EQ(git->doing(), op::commit);
    EXPECT_EQ(git->op(), 1u);
    EXPECT_GT(git->rev(), rev);
    // waits() names the commit already while it runs, not only after it failed for want of an
    // identity.
    EXPECT_EQ(git->waits(), op::commit);
    EXPECT_FALSE(git->expect);
    // Refused while it runs: nothing is sent, nothing begins.
    git->commit(core, "again");
    git->merge(core);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(git->op(), 1u);
    // The end of a commit asks for a new reading by itself: "State 1" is the first ticket, as
    // SetUp set the state without asking.
    finish(work::Outcome{ostrel_git::repo::Committed{"abcdef", "abcdef0", std::nullopt}});
    EXPECT_EQ(git->doing(), op::none);
    EXPECT_EQ(sent(), std::vector<std::string>{"State 1"});
    // The next commit expects nothing.
    git->commit(core, "second");
    EXPECT_EQ(sent(), std::vector<std::string>{"Commit second"});
}

TEST_F(GitService, TheOtherOperationsHandOverWhatTheyWereGiven) {
    const Expectation standing{Standing{"main", "abc", "def"}, false};
    struct Case {
        std::function<void()> call;
        std::string job;
    };
    // Resolve and abort pass the expectation on, while identify, init and set_remote change no
    // commit and go without. Had merge taken it too, its line would read "Merge expecting".
    const Case cases[] = {
        {[&] { git->identify(core, "Ann", "ann@example.org"); }, "Identify Ann ann@example.org"},
        {[&] { git->init(core); }, "Init"},
        {[&] { git->set_remote(core, "https://example.org/r.git"); }, "SetRemote https://example.org/r.git"},
        {[&] { git->resolve(core, Path("a.md"), true); }, "Resolve a.md keep expecting"},
        {[&] { git->abort_merge(core); }, "Abort expecting"},
        // A merge's first run checks nothing, whatever was expected.
        {[&] { git->merge(core); }, "Merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        // Forgets the operation of the previous case; otherwise the next call would be refused
        // because something is under way.
        git->change = ostrel_git::Change{};
        git->expecting(standing);
        c.call();
        EXPECT_EQ(sent(), std::vector<std::string>{c.job});
        EXPECT_NE(git->doing(), op::none);
    }
}

// A merge can run twice: the first run finds what it would merge, the second, marked by
// merge_again, must find the same. So only the second carries the expectation, and the mark is
// used up by it.
TEST_F(GitService, AMergeRunAgainExpectsWhatItFoundAndAPullMergeKeepsItsNumber) {
    git->expecting(Expectation{Standing{"main", "abc", std::nullopt}, false});
    git->merge_again = true;
    git->merge_of(core, std::nullopt);
    EXPECT_EQ(sent(), std::vector<std::string>{"Merge expecting"});
    EXPECT_FALSE(git->merge_again);
    EXPECT_EQ(git->doing(), op::merge);

    git->change = ostrel_git::Change{};
    const std::uint64_t before = git->op();
    // Sets up the moment after a pull's fetch: the pull's number is still the running one and
    // keep_id asks to keep it. The merge then goes under that number and as op::pull, so whoever
    // follows the pull sees one operation instead of two.
    git->change.running = before;
    git->change.keep_id = true;
    git->merge_of(core, merged());
    EXPECT_EQ(sent(), std::vector<std::string>{"Merge pulled"});
    EXPECT_EQ(git->doing(), op::pull);
    EXPECT_EQ(git->op(), before);
}

// A request that needs the worker starts it. When that fails, no number may be given out and
// nothing may stay under way, or later requests would be refused for an operation that cannot end.
TEST_F(GitService, AWorkerThatCannotStartLeavesNothingUnderWay) {
    worker.fails = true;
    git->commit(core, "m");
    EXPECT_EQ(git->doing(), op::none);
    ASSERT_TRUE(std::holds_alternative<State::Failed>(git->state().kind));
    const auto& failed = std::get<State::Failed>(git->state().kind);
    EXPECT_EQ(failed.problem, (Problem{Problem::Message{ostrel_core::errors::Error::os(EAGAIN).text()}}));
    EXPECT_EQ(git->op(), 0u);
    // A read tries to start the worker as well, and without one gives no ticket, so nobody waits
    // for an answer that cannot come.
    EXPECT_FALSE(git->read(core, Query{Query::InConflict{"a.md"}}));
    // Once the thread starts again, the next request runs.
    worker.fails = false;
    // A failed state would have the commit dropped before it gets to the worker, as the table of
    // requests shows, so the repository is put back first.
    git->state_ = State{repo()};
    git->commit(core, "m");
    EXPECT_EQ(git->doing(), op::commit);
    EXPECT_EQ(sent(), std::vector<std::string>{"Commit m"});
    // The first commit, the read and the last commit each tried once: two failures and one
    // success.
    EXPECT_EQ(worker.starts, 3);
}

// op() is the number of the newest operation, outcome_op() that of the one reported last. While
// init runs they differ, which lets a caller tell its own outcome from an older one.
TEST_F(GitService, OperationNumbersFollowTwoOperationsToTheirOutcomes) {
    EXPECT_EQ(git->op(), 0u);
    EXPECT_FALSE(git->outcome_op());
    git->identify(core, "A", "a@b");
    const std::uint64_t first = git->op();
    git->quietly(first);
    EXPECT_EQ(git->change.quiet, first);
    finish(work::Outcome{work::Identified{}});
    EXPECT_EQ(git->outcome_op(), first);
    EXPECT_FALSE(git->change.quiet);

    git->init(core);
    const std::uint64_t second = git->op();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(git->outcome_op(), first);
    // The number passed must be that of the running operation. A stale one clears the mark rather
    // than silencing an operation its caller did not start.
    git->quietly(first);  // not the running one: clears it
    EXPECT_FALSE(git->change.quiet);
    finish(Problem{Problem::Message{"no"}});
    EXPECT_EQ(git->outcome_op(), second);
    ASSERT_TRUE(git->outcome());
    EXPECT_EQ(git->outcome()->op, op::init);
    // Reports have a count of their own: this is the second one, whatever number its operation
    // had.
    EXPECT_EQ(git->outcome()->number, 2u);
    EXPECT_TRUE(std::holds_alternative<Problem>(git->outcome()->result));
}

TEST_F(GitService, AQuietOperationFailsWithoutANotice) {
    struct Case {
        bool quiet;
        std::size_t notices;
    };
    // The loud operation comes first, so the quiet one also shows that the missing notice is due
    // to the mark and not to the kind of failure.
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.quiet);
        git->identify(core, "A", "a@b");
        if (c.quiet) git->quietly(git->op());
        finish(Problem{Problem::Message{"no"}});
        EXPECT_EQ(notices(pump()).size(), c.notices);
    }
}

// A ticket has one life: NotYet until the worker answers, then the answer once, then the same
// failure as for a ticket that was not given out. A caller that polls must therefore keep what it
// gets.
TEST_F(GitService, QuestionsGetTicketsAndAnswersAreTakenOnce) {
    ostrel_core::content::Limits limits;
    // The limit is set in kilobytes and handed over in bytes: 3 becomes 3072. Zero means no limit
    // and arrives as none, not as 0, which would cut off everything.
    limits.agent_kb = 3;
    ostrel_core::content::set_limits(limits);
    const auto status = git->read(core, Query{Query::Status{}});
    limits.agent_kb = 0;
    ostrel_core::content::set_limits(limits);
    const auto unlimited = git->read(core, Query{Query::Stand{}});
    // The limits are global to the process, so they are put back before the first check that could
    // end the test.
    ostrel_core::content::set_limits({});
    ASSERT_TRUE(status && unlimited);
    EXPECT_EQ(sent(), (std::vector<std::string>{"Query 1 3072", "Query 2 -"}));

    const std::string nothing =
        "Nothing was read: the vault was closed meanwhile, or git stopped working. Ask again.";
    EXPECT_EQ(git->take_read(99), (ReadAnswer{ReadAnswer::Failure, nothing}));
    EXPECT_EQ(git->take_read(*status), (ReadAnswer{ReadAnswer::NotYet, ""}));
    git->take(core, Done{Done::Answer{ReadAnswer{ReadAnswer::Answer, "clean"}, *status}});
    EXPECT_EQ(git->take_read(*status), (ReadAnswer{ReadAnswer::Answer, "clean"}));
    EXPECT_EQ(git->take_read(*status), (ReadAnswer{ReadAnswer::Failure, nothing}));

    // The status question was taken and is gone, so the front is now the other one. The copied
    // flag shares its state with the service's, which is how it can be read after the question
    // itself was dropped.
    const work::Cancel flag = git->pending.front().cancel;
    git->drop_read(*unlimited);
    EXPECT_TRUE(flag.is_set());
    // The worker may have been too far along to stop. An answer to a dropped question is thrown
    // away and must not bring its ticket back to life.
    git->take(core, Done{Done::Answer{ReadAnswer{ReadAnswer::Answer, "late"}, *unlimited}});
    EXPECT_EQ(git->take_read(*unlimited), (ReadAnswer{ReadAnswer::Failure, nothing}));
}

// A plan tells the agent what a remote run would do. The run then starts only by that plan's
// ticket and is handed the same expectation, so what was shown and what is done cannot drift
// apart.
TEST_F(GitService, APlanIsAnsweredWhileAnOperationRunsAndRunsOnlyByItsTicket) {
    git->identify(core, "A", "a@b");
    const auto t = git->plan(core, op::fetch);
    ASSERT_TRUE(t);
    EXPECT_EQ(sent(), (std::vector<std::string>{"Identify A a@b", "Plan 1 7"}));
    ostrel_git::net::Expect expect;
    expect.source = "refs/heads/main";
    expect.shown = "https://example.org/r.git";
    expect.standing = Standing{"main", "abc", std::nullopt};
    expect.planned = true;
    // The plan's text is the answer to the ticket, its expectation stays inside the service until
    // the ticket is redeemed.
    git->take(core, Done{Done::Planned{std::pair{expect, std::string("Fetch from …")}, *t, op::fetch}});
    EXPECT_EQ(git->take_read(*t), (ReadAnswer{ReadAnswer::Answer, "Fetch from …"}));
    finish(work::Outcome{work::Identified{}});

    // A ticket nobody was given starts nothing, and it does not use up the plan that is there
    // either.
    git->remote_planned(core, *t + 1);
    EXPECT_EQ(git->doing(), op::none);
    git->remote_planned(core, *t);
    EXPECT_EQ(git->doing(), op::fetch);
    // The plan is spent when its run begins, so the same ticket cannot start a second fetch.
    EXPECT_TRUE(git->plans.empty());
    ASSERT_TRUE(git->change.run_expect);
    EXPECT_EQ(git->change.run_expect->standing, expect.standing);
    // The run records its signs on its own thread; this waits up to 5 s for that before comparing.
    for (int i = 0; i < 500 && !worker.layer->expected(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(worker.layer->expected(), expect);
}

TEST_F(GitService, TurningAwayDuringAFetchStopsItAndIgnoresItsEnd) {
    git->fetch(core);
    ASSERT_EQ(git->doing(), op::fetch);
    ASSERT_TRUE(git->progress());
    // A history and a question are opened as well, so that clear() has one of each to drop besides
    // the fetch.
    git->follow(core, Path("a.md"));
    const auto question = git->read(core, Query{Query::Status{}});
    const work::Cancel asked = git->pending.front().cancel;
    const std::uint64_t epoch = git->epoch;
    // Throws away the jobs of the set-up, so that only what clear() sends is left to compare.
    sent();

    git->clear();
    // The epoch is how late results are told apart: each carries the epoch it was started in, and
    // one from before the turn no longer matches.
    EXPECT_EQ(git->epoch, epoch + 1);
    EXPECT_EQ(git->doing(), op::none);
    EXPECT_FALSE(git->progress());
    EXPECT_FALSE(git->log());
    EXPECT_TRUE(asked.is_set());
    EXPECT_TRUE(std::holds_alternative<State::Reading>(git->state().kind));
    EXPECT_EQ(sent(), std::vector<std::string>{"Stop"});
    EXPECT_EQ(git->take_read(*question).kind, ReadAnswer::Failure);
    // The fetch sees its flag and ends; its result is of the old folder and changes nothing.
    for (int i = 0; i < 500 && worker.layer->ended() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(worker.layer->ended(), 1);
    // The layer counts its end before the thread has handed over the result. This pause gives the
    // result time to arrive, so the pump has something to ignore.
    std::this_thread::sleep_for(50ms);
    pump();
    EXPECT_FALSE(git->outcome());
    EXPECT_EQ(git->doing(), op::none);
}

TEST_F(GitService, CancelActsOnlyOnARemoteRun) {
    // With nothing under way a cancel changes nothing, not even the revision, so the views are not
    // redrawn for it.
    const std::uint64_t rev = git->rev();
    git->cancel(core);
    EXPECT_EQ(git->rev(), rev);
    // The layer is on hold, so the pull is still running when it is cancelled. The flag alone ends
    // it, without a release.
    git->pull(core);
    git->cancel(core);
    ASSERT_TRUE(git->progress());
    EXPECT_TRUE(git->progress()->cancelling);
    settle();
    ASSERT_TRUE(git->outcome());
    EXPECT_EQ(std::get<ostrel_core::git::Outcome>(git->outcome()->result).kind,
              ostrel_core::git::Outcome::Cancelled);
}

// The user name and the password are kept as one text, the name on the first line. Blanks around
// the name are cut off; a name of blanks only is replaced by a fixed one, so that the first line
// is not empty.
TEST_F(GitService, ASignInKeepsTheUserNameAndPasswordAsOneSecret) {
    struct Case {
        std::string user;
        std::string kept;
    };
    const Case cases[] = {{"  ", "z-mjgkwm-gcsjx\npw"}, {" ann ", "ann\npw"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        git->sign_in(core, "example.org", std::nullopt, c.user, Secret("pw"));
        EXPECT_EQ(git->doing(), op::sign_in);
        settle();
        auto kept = store.get("git:example.org");
        ASSERT_TRUE(kept && *kept);
        EXPECT_EQ((*kept)->view(), c.kept);
        // False means that the remote has not refused this sign-in. The settings hold only the
        // site and that mark, while the secret is in the store.
        EXPECT_EQ(core.settings.git_signins.at("example.org"), false);
    }
    // Signing out removes both the secret and the site's entry; an entry left alone would claim a
    // sign-in that is gone.
    git->sign_out(core, "example.org", std::nullopt);
    settle();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_FALSE(core.settings.git_signins.contains("example.org"));
}

TEST_F(GitService, WithoutAPasswordStoreASignInIsKeptInTheSettingsFile) {
    // Unavailable means there is no store on this machine at all, and only that kind leads to the
    // settings file. A store that exists but fails, as in the test after this one, does not.
    store.fail_with("no password store here", ostrel_core::errors::ErrorKind::Unavailable);
    git->sign_in(core, "example.org", std::nullopt, "ann", Secret("pw"));
    settle();
    ASSERT_TRUE(core.settings.git_secrets.contains("git:example.org"));
    EXPECT_EQ(core.settings.git_secrets.at("git:example.org").view(), "ann\npw");
    ASSERT_TRUE(git->outcome());
    EXPECT_EQ(std::get<ostrel_core::git::Outcome>(git->outcome()->result),
              ostrel_core::git::Outcome::kept("example.org", true));
    // Reads the file itself, not the settings in memory, to see that the sign-in has been written
    // out by the time it is reported as kept.
    const std::string written = [&] {
        std::ifstream in(std::filesystem::path((home.settings() / "settings.json").bytes()));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_NE(written.find("git:example.org"), std::string::npos) << written;
    // Forgotten, it leaves the settings too.
    git->sign_out(core, "example.org", std::nullopt);
    settle();
    EXPECT_FALSE(core.settings.git_secrets.contains("git:example.org"));
    EXPECT_FALSE(core.settings.git_signins.contains("example.org"));
}

// A password store that runs but cannot keep a sign-in (locked, no keyring): the sign-in is used by the
// runs that follow, for the host and for the vault's own, and written nowhere; the outcome says it is
// asked for again next time. Forgotten, it is no longer used.
TEST_F(GitService, ASignInTheStoreCannotKeepIsUsedUntilTheProgramEnds) {
    // The account name is derived from the host and this key, so the vault's own sign-in and the
    // one for the host are held side by side.
    const Path key = core.vault.key();
    // No kind is given, so this is an ordinary failure of a store that exists: the secret must not
    // fall back to the settings file.
    store.fail_with("The keyring is locked.");
    struct Case {
        std::string name;
        std::optional<Path> vault;
        std::string account;
        std::optional<std::pair<std::string, std::string>> own;
    };
    // `own` is what the run is told of a vault's own sign-in: the host and the account to use for
    // it. For a sign-in of the host alone it stays empty, and the run finds the secret by the
    // host's account.
    const Case cases[] = {
        {"for the host", std::nullopt, "git:example.org", std::nullopt},
        {"the vault's own", key, ostrel_git::repo::account_for("example.org", key),
         std::pair<std::string, std::string>{"example.org",
                                             ostrel_git::repo::account_for("example.org", key)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        git->sign_in(core, "example.org", c.vault, "ann", Secret("pw"));
        settle();
        ASSERT_TRUE(git->outcome());
        EXPECT_EQ(std::get<ostrel_core::git::Outcome>(git->outcome()->result),
                  ostrel_core::git::Outcome::held("example.org", "The keyring is locked."));
        EXPECT_NE(std::get<ostrel_core::git::Outcome>(git->outcome()->result)
                      .sentence.value_or("")
                      .find("asked for again next time"),
                  std::string::npos);
        // Neither the secret nor the site may show in the settings: an entry would have the next
        // start of the program look for a sign-in that no longer exists.
        EXPECT_TRUE(core.settings.git_secrets.empty());
        EXPECT_FALSE(core.settings.git_signins.contains("example.org"));
        EXPECT_FALSE(core.settings.vault_prefs.contains(key) && core.settings.vault_prefs.at(key).signin);

        worker.layer->release();
        // The count from before the fetch. The loop below waits for it to grow and settle() then
        // takes in the result, so the signs read afterwards are those of this run.
        const int first = worker.layer->ended();
        git->fetch(core);
        for (int i = 0; i < 500 && worker.layer->ended() == first; ++i) std::this_thread::sleep_for(10ms);
        settle();
        const auto given = worker.layer->secrets();
        ASSERT_TRUE(given.contains(c.account));
        EXPECT_EQ(given.at(c.account), "ann\npw");
        EXPECT_EQ(worker.layer->own(), c.own);
        // Back on hold between the two fetches; each is preceded by its own release.
        worker.layer->hold();

        git->sign_out(core, "example.org", c.vault);
        settle();
        worker.layer->release();
        const int before = worker.layer->ended();
        git->fetch(core);
        for (int i = 0; i < 500 && worker.layer->ended() == before; ++i) std::this_thread::sleep_for(10ms);
        settle();
        // The run clears its record at its start, so a missing account means it was not sent this
        // time.
        EXPECT_FALSE(worker.layer->secrets().contains(c.account));
        worker.layer->hold();
    }
    const std::string written = [&] {
        std::ifstream in(std::filesystem::path((home.settings() / "settings.json").bytes()));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Looks for the user name, which is part of the secret, in the whole file, so it would be
    // found under whatever key it had been written.
    EXPECT_EQ(written.find("ann"), std::string::npos) << written;
}

// With a password store that cannot be reached nothing is said to be kept that is not: a sign-in given in
// this run and refused by the remote is the one given, and signing out says that no sign-in is sent while
// the store is out of reach.
TEST_F(GitService, ALockedStoreIsSpokenOfTruly) {
    // The store stays locked throughout, so the sign-in below is held in memory only.
    store.fail_with("The keyring is locked.");
    git->sign_in(core, "example.org", std::nullopt, "ann", Secret("wrong"));
    settle();
    // Stands for a remote that refused the sign-in. No fetch was started: the result is fed in
    // directly with the current epoch.
    Done::Finished end;
    end.result = Problem{Problem::SignIn{"example.org", true}};
    end.epoch = git->epoch;
    end.op = op::fetch;
    git->take(core, Done{std::move(end)});
    // The sentence says "given", not "kept". The settings stay without an entry too, as there is
    // no kept sign-in to mark as refused.
    EXPECT_EQ(told(), "failed The sign-in given for “example.org” was not accepted. Sign in again.");
    EXPECT_FALSE(core.settings.git_signins.contains("example.org"));

    git->sign_out(core, "example.org", std::nullopt);
    std::vector<std::string> said;
    // Pumps by hand instead of through settle(), which drops the effects of its pumps and the
    // notice with them.
    for (int i = 0; i < 1000 && git->doing() == op::sign_out; ++i) {
        std::this_thread::sleep_for(10ms);
        for (std::string& n : notices(pump())) said.push_back(std::move(n));
    }
    EXPECT_EQ(said,
              std::vector<std::string>{
                  "The sign-in could not be forgotten. The password store could not be asked: The keyring "
                  "is locked. No sign-in is sent while the password store cannot be reached. Should it "
                  "still hold one, sign out again once it can be reached. | "});
}

// As the run ends, a sign-in still being kept or forgotten is waited for, within the end's budget, and
// taken in before the settings are written; while the store has not answered, the end names it.
TEST_F(GitService, TheEndWaitsForASignInBeingKeptOrForgotten) {
    for (const bool forgetting : {false, true}) {
        SCOPED_TRACE(forgetting ? "forgotten" : "kept");
        ostrel_core::secrets::MemoryStore memory;
        // The gate sits in front of a real memory store: calls wait while it is held and then take
        // effect in `memory`, where the result can be checked.
        ostrel_test::GatedStore gated(memory);
        if (forgetting) {
            ASSERT_TRUE(memory.set("git:example.org", "ann\npw"));
            // A sign-in to forget needs both its secret in the store and its entry in the
            // settings.
            core.settings.git_signins.insert_or_assign("example.org", false);
        }
        gated.hold();
        git->store_ = &gated;
        if (forgetting) {
            git->sign_out(core, "example.org", std::nullopt);
        } else {
            git->sign_in(core, "example.org", std::nullopt, "ann", Secret("pw"));
        }
        ostrel_core::effects::Effects out;
        // With no time to wait, the work is still open when this returns, and the text names the
        // site and which way it may have failed.
        core.settle_secrets(0ms, out);
        EXPECT_EQ(core.secrets_left,
                  std::vector<std::string>{forgetting ? "the sign-in at example.org may not be forgotten"
                                                      : "the sign-in at example.org may not be kept"});
        gated.release();
        // With the gate open the result arrives within the budget. It is taken in by this call and
        // not by a pump, as no pump follows once the program ends.
        core.settle_secrets(10s, out);
        EXPECT_TRUE(core.secrets_left.empty());
        EXPECT_EQ(git->doing(), op::none);
        EXPECT_EQ(core.settings.git_signins.contains("example.org"), !forgetting);
        auto kept = memory.get("git:example.org");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->has_value(), !forgetting);
        // The gated store belongs to this round of the loop, so the service must not keep pointing
        // to it.
        git->store_ = &store;
    }
}

// A remote that asks for a sign-in leaves the run waiting in unsigned_run with the destination it
// had reached. Keeping a sign-in for that site starts it again without the user asking twice; one
// for another site drops it.
TEST_F(GitService, ARunRefusedForASignInGoesAgainOnceOneIsKeptForItsSite) {
    const ostrel_git::net::Destination to{"refs/heads/main", "https://example.org/r.git", "refs/heads/main",
                                          7};
    struct Case {
        std::string name;
        std::uint8_t op;
        bool quiet;
        std::string kept_for;  // the site the user then signs in to
        bool again;            // the run goes again
    };
    const Case cases[] = {
        {"a fetch", op::fetch, false, "example.org", true},
        {"a quiet push stays quiet", op::push, true, "example.org", true},
        {"a pull", op::pull, false, "example.org", true},
        {"a sign-in for another site", op::fetch, false, "other.org", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = worker.layer->ended();
        worker.layer->refuse_next(to, Problem{Problem::SignIn{"example.org", false}});
        if (c.op == op::fetch) git->fetch(core);
        if (c.op == op::push) git->push(core);
        if (c.op == op::pull) git->pull(core);
        if (c.quiet) git->quietly(git->op());
        // Each pump's effects are checked, hence no settle(). The loop ends when the refusal has
        // been taken in and nothing is under way.
        for (int i = 0; i < 500 && git->doing() != op::none; ++i) {
            std::this_thread::sleep_for(10ms);
            // The refusal tells nothing: the outcome has the views ask for a sign-in.
            EXPECT_TRUE(notices(pump()).empty());
        }
        ASSERT_EQ(worker.layer->ended(), before + 1);
        ASSERT_TRUE(git->outcome());
        EXPECT_EQ(git->outcome()->result, (std::variant<ostrel_core::git::Outcome, Problem>{
                                              Problem{Problem::SignIn{"example.org", false}}}));
        ASSERT_TRUE(git->change.unsigned_run);
        EXPECT_EQ(git->change.unsigned_run->destination, to);

        // The sign-in is an operation of its own; its end starts the waiting run, so doing() goes
        // from sign_in straight to the run's operation or to none.
        git->sign_in(core, c.kept_for, std::nullopt, "ann", Secret("pw"));
        for (int i = 0; i < 500 && git->doing() == op::sign_in; ++i) {
            std::this_thread::sleep_for(10ms);
            pump();
        }
        const auto expected = worker.layer->expected();
        if (!c.again) {
            EXPECT_EQ(git->doing(), op::none);
            // The waiting run is given up, not kept for later: a sign-in for its site some time
            // after would otherwise start a run nobody expects any more.
            EXPECT_FALSE(git->change.unsigned_run);
            continue;
        }
        EXPECT_EQ(git->doing(), c.op);
        // The mark is carried over to the new run, which is another operation and would otherwise
        // tell its failures aloud.
        EXPECT_EQ(git->change.quiet.has_value(), c.quiet);
        for (int i = 0; i < 500 && worker.layer->expected() == expected; ++i)
            std::this_thread::sleep_for(10ms);
        const auto again = worker.layer->expected();
        ASSERT_TRUE(again);
        // The run that goes again is bound to the address the refused one had reached, by its text
        // and its hash. If the remote was changed in between, the new sign-in does not fit what is
        // expected. `planned` stays false, as no plan's ticket started it.
        EXPECT_EQ(again->shown, to.shown);
        EXPECT_EQ(again->address_hash, to.address_hash);
        EXPECT_FALSE(again->planned);
        worker.layer->release();
        settle();
        // After its fetch a pull waits for its merge on the worker, and the test has to answer
        // that part before the next case can begin.
        if (c.op == op::pull) finish(work::Outcome{ostrel_git::repo::UpToDate{}});
        sent();
        worker.layer->hold();
    }
}

TEST_F(GitService, ARefusedKeptSignInIsMarkedInTheSettingsWhateverTheFolder) {
    const Path key = core.vault.key();
    struct Case {
        std::string name;
        bool own;      // the vault's own sign-in was used
        bool refused;  // the remote refused a kept one (else it merely asked)
        bool old;      // the result is of a folder turned away from since
        bool marked;
    };
    const Case cases[] = {
        {"kept for every vault", false, true, false, true},
        {"of an older folder", false, true, true, true},
        {"the vault's own", true, true, false, true},
        {"none was kept", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sign-ins exist and neither is marked, so each case shows which one the refusal is
        // put down to and that the other stays untouched.
        core.settings.git_signins = {{"example.org", false}};
        core.settings.vault_prefs[key].signin = ostrel_core::settings::VaultSignIn{"example.org", false};
        git->own.reset();
        // `own` remembers which sign-in the remote run used. With it the refusal marks the vault's
        // own entry, without it the one for the host.
        if (c.own) git->own = {key, "example.org"};
        Done::Finished end;
        end.result = Problem{Problem::SignIn{"example.org", c.refused}};
        // One epoch back stands for a folder left since. The result is ignored as an outcome, but
        // a refused sign-in is true for any folder and is marked all the same.
        end.epoch = git->epoch - (c.old ? 1 : 0);
        end.op = op::fetch;
        const std::filesystem::path file((home.settings() / "settings.json").bytes());
        ostrel_core::effects::Effects ignored;
        // Writes the file with both marks unset first, so a mark found in it later was written
        // because of the refusal.
        core.store_into(false, std::nullopt, std::chrono::steady_clock::now(), ignored);
        git->take(core, Done{std::move(end)});
        pump();
        EXPECT_EQ(core.settings.git_signins.at("example.org"), c.marked && !c.own);
        EXPECT_EQ(core.settings.vault_prefs[key].signin->refused, c.marked && c.own);
        // The mark is in the settings file at once.
        std::string written;
        std::ifstream in(file);
        // Drops blanks and line breaks, so the search does not depend on how the file is laid out.
        for (char ch; in.get(ch);) {
            if (ch != ' ' && ch != '\n') written += ch;
        }
        EXPECT_EQ(
            written.find(c.own ? "\"signin_refused\":true" : "\"example.org\":true") != std::string::npos,
            c.marked)
            << written;
    }
}

TEST_F(GitService, AVaultOwnSignInGoesToTheRemoteRun) {
    const Path key = core.vault.key();
    core.settings.vault_prefs[key].signin = ostrel_core::settings::VaultSignIn{"example.org", false};
    git->fetch(core);
    // The layer records the signs when the run starts; until then this is empty. The run itself
    // stays on hold.
    for (int i = 0; i < 500 && !worker.layer->own(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(worker.layer->own());
    EXPECT_EQ(worker.layer->own()->first, "example.org");
    EXPECT_EQ(worker.layer->own()->second, ostrel_git::repo::account_for("example.org", key));
    // The service keeps the vault and the host of the sign-in in use until the run's result comes,
    // to know which entry a refusal concerns.
    ASSERT_TRUE(git->own);
    EXPECT_EQ(git->own->second, "example.org");

    worker.layer->release();
    settle();
    struct Case {
        std::optional<Path> vault;
        bool elsewhere;
    };
    // `elsewhere` is set only for a vault other than the open one. No vault at all means the
    // sign-in of the host, which is not elsewhere.
    const Case cases[] = {{std::nullopt, false}, {key, false}, {Path("/elsewhere"), true}};
    for (const Case& c : cases) {
        git->sign_out(core, "example.org", c.vault);
        EXPECT_EQ(git->elsewhere, c.elsewhere);
        settle();
    }
}

// A diff is held per pair of file and commit. Asking again for the same pair does not add a second
// one but gives it a newer ticket, so three requests here leave two diffs.
TEST_F(GitService, DiffsAreHeldPerFileAndCommitWithTheNewestTicket) {
    git->compare(core, Path("a.md"), std::nullopt);
    git->compare(core, Path("a.md"), std::nullopt);
    git->compare(core, Path("a.md"), std::string("abc"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"Diff a.md - 1", "Diff a.md - 2", "Diff a.md abc 3"}));
    EXPECT_EQ(git->diffs(), 2u);
    // The answer to the first request is not the held one's any more.
    git->take(core, Done{Done::Diff{std::unexpected(Problem{Problem::Message{"old"}}), 1}});
    // The answer with ticket 1 was a problem. The held diff waits for ticket 2 by now, so it goes
    // on reading and shows no problem.
    ASSERT_TRUE(git->diff(Path("a.md"), std::nullopt));
    EXPECT_TRUE(git->diff(Path("a.md"), std::nullopt)->reading);
    EXPECT_FALSE(git->diff(Path("a.md"), std::nullopt)->problem);
    git->take(core, Done{Done::Diff{ostrel_core::git::FileDiff{}, 2}});
    EXPECT_FALSE(git->diff(Path("a.md"), std::nullopt)->reading);

    git->keep_diffs({});
    // A diff for a commit is not found when asking for the uncommitted one of the same file: the
    // commit is part of what it is held under.
    git->compare(core, Path("b.md"), std::string("abc"));
    EXPECT_FALSE(git->diff(Path("b.md"), std::nullopt));
    ostrel_core::workspace::Tab tab;
    tab.kind = ostrel_core::workspace::Tab::Changes;
    tab.path = Path("b.md");
    tab.rev = "abc";
    // Diffs live as long as a tab shows them. With the revision removed the tab shows the
    // uncommitted changes instead, so the diff against "abc" has no tab left and goes.
    git->keep_diffs({tab});
    EXPECT_EQ(git->diffs(), 1u);
    tab.rev.reset();
    git->keep_diffs({tab});
    EXPECT_EQ(git->diffs(), 0u);
}

TEST_F(GitService, AHistoryOfTheSameFileStaysUntilItsFirstPage) {
    git->follow(core, Path("a.md"));
    ostrel_git::repo::Page page;
    page.commits.emplace_back().id = "1";
    // Says that there are older commits. It is what allows more() to ask; a second call is dropped
    // while the first is unanswered.
    page.more = true;
    git->take(core, Done{Done::Page{page, git->log_gen, true}});
    ASSERT_TRUE(git->log());
    git->more(core);
    git->more(core);  // already asked
    // Following the same file again raises the generation to 2, so late pages of the old list no
    // longer fit, but keeps the commits on show to avoid an empty list. Another file has nothing
    // in common with them and starts empty.
    git->follow(core, Path("a.md"));
    EXPECT_EQ(git->log()->commits.size(), 1u);
    EXPECT_TRUE(git->log()->reading);
    git->follow(core, Path("b.md"));
    EXPECT_TRUE(git->log()->commits.empty());
    EXPECT_EQ(sent(), (std::vector<std::string>{"Log a.md 1", "More 1", "Log a.md 2", "Log b.md 3"}));
}

// The revision tells the views to redraw. Readings come in often and mostly find the same, so an
// equal state must not raise it, while one changed field raises it by one.
TEST_F(GitService, AnEqualStateIsNoChange) {
    const std::uint64_t rev = git->rev();
    git->know(State{repo()});
    EXPECT_EQ(git->rev(), rev);
    ostrel_core::git::Repo moved = repo();
    moved.head = "def";
    git->know(State{moved});
    EXPECT_EQ(git->rev(), rev + 1);
}

TEST_F(GitService, OnlyAReadingAskedForAfterAReportShowsWhatItsOperationLeft) {
    EXPECT_TRUE(git->read_since_outcome());
    git->merge(core);
    // Asks for a reading while the merge runs. It may have looked at the folder before the merge
    // changed it, so its ticket is remembered as one that proves nothing.
    git->ask(core.wake);
    const std::uint64_t during = git->reads;
    finish(work::Outcome{ostrel_git::repo::Stopped{2}});
    // The merge's end asks for the reading that shows it.
    EXPECT_EQ(sent(), (std::vector<std::string>{"Merge", "State " + std::to_string(during),
                                                "State " + std::to_string(during + 1)}));
    EXPECT_FALSE(git->read_since_outcome());
    ostrel_core::git::Repo merging = repo();
    merging.merging = true;
    // Per reading in order: asked for during the merge or after its end, failed for a moment, and
    // whether what it left is shown then.
    struct Case {
        const char* name;
        std::uint64_t ticket;
        bool transient;
        bool since;
    };
    // The order matters: the reading from during the merge is too old, the next is new enough but
    // failed, so the old repository stays on show. Only the third, with the same ticket but a
    // repository in it, shows what the merge left.
    const Case cases[] = {
        {"asked for during the merge", during, false, false},
        {"asked after, failed for a moment: the old reading stays", during + 1, true, false},
        {"asked after", during + 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git::repo::Read read;
        read.state = c.transient ? State{State::Failed{Problem{Problem::Message{"locked"}}}} : State{merging};
        read.transient = c.transient;
        git->take(core, Done{Done::State{std::move(read), git->epoch, c.ticket}});
        EXPECT_EQ(git->read_since_outcome(), c.since);
    }
    // The next report waits for a reading of its own.
    git->abort_merge(core);
    finish(work::Outcome{ostrel_git::repo::Aborted{}});
    EXPECT_FALSE(git->read_since_outcome());
}

TEST_F(GitService, ThePumpTurnsToTheOpenVaultAndNoticesAWorkerThatEnded) {
    // Without a folder the service has not turned to any; the pump compares it with the open
    // vault, takes that one over and asks for its first reading.
    git->folder.reset();
    pump();
    EXPECT_EQ(git->folder, dir);
    EXPECT_EQ(sent(), std::vector<std::string>{"State 1"});
    git->state_ = State{repo()};
    git->commit(core, "m");
    // The commit's answer can no longer come. The pump must end the operation with a failure, or
    // it would stay under way for good and block the others.
    worker.done.reset();  // the worker thread ends
    const auto out = pump();
    EXPECT_EQ(git->doing(), op::none);
    // The dead worker is dropped, so that a later request can start a new one.
    EXPECT_FALSE(git->worker_);
    EXPECT_EQ(notices(out),
              std::vector<std::string>{"The commit was not made. | Git stopped working unexpectedly."});
    ASSERT_TRUE(std::holds_alternative<State::Failed>(git->state().kind));
}

// A commit or merge refused for want of an identity is kept as a run to repeat, with an
// expectation, so that it goes again only on the repository the user saw.
TEST_F(GitService, ACommitOrMergeWantingAnIdentityWaitsWithWhatItFound) {
    // Its head differs from that of `found`, so the table can tell an expectation that was brought
    // along from one filled in by the failed run.
    const Standing seen{"main", "old", std::nullopt};
    auto pulled = merged();
    pulled.branch = "refs/heads/other";
    struct Case {
        std::string name;
        std::function<void()> start;
        bool quiet;
        std::optional<Expectation> expected;  // what the waiting run then expects
        std::string merges;                   // a waiting merge's source branch, "-" for none
    };
    // An expectation with a standing is kept as it is; where there is none, the standing the run
    // found is filled in and the flag beside it stays. A merge likewise takes the reported source
    // only if it had none: the pull keeps refs/heads/main although refs/heads/other was reported.
    const Case cases[] = {
        {"a commit expecting nothing", [&] { git->commit(core, "m"); }, false, Expectation{found, false}, ""},
        {"the same commit, quiet", [&] { git->commit(core, "m"); }, true, Expectation{found, false}, ""},
        {"an agent's commit keeps its standing",
         [&] {
             git->expecting(Expectation{seen, true});
             git->commit(core, "m");
         },
         false, Expectation{seen, true}, ""},
        {"an agent's commit without a standing",
         [&] {
             git->expecting(Expectation{std::nullopt, true});
             git->commit(core, "m");
         },
         false, Expectation{found, true}, ""},
        {"a merge takes what it merged", [&] { git->merge(core); }, false, Expectation{found, false},
         "refs/heads/other"},
        {"a pull's merge keeps its own source", [&] { git->merge_of(core, merged()); }, false,
         Expectation{found, false}, "refs/heads/main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        git->change = ostrel_git::Change{};
        c.start();
        if (c.quiet) git->quietly(git->op());
        sent();
        // The other branch is reported for commits too, where a source has no meaning and no
        // place.
        refuse_identity(pulled);
        EXPECT_EQ(told(), "identity root <root@host>");
        EXPECT_EQ(git->doing(), op::none);
        EXPECT_TRUE(notices(pump()).empty());
        EXPECT_TRUE(sent().empty());  // no reading: nothing changed
        ASSERT_TRUE(git->change.waits);
        // The waiting run is a commit or a merge. Only the merge has a `pulled`, so that check is
        // compiled in for this type alone.
        std::visit(
            [&](const auto& run) {
                EXPECT_EQ(run.expect, c.expected);
                if constexpr (requires { run.pulled; }) {
                    ASSERT_TRUE(run.pulled);
                    EXPECT_EQ(run.pulled->branch, c.merges);
                }
            },
            git->change.waits->run);
    }
}

// Three steps: the refused run waits, the identity is written by the worker, and the next pump
// sends the waiting run. The number of the last report stays the same through the second step, so
// views do not show a success the user did not ask for.
TEST_F(GitService, OnceGivenTheIdentityTheWaitingRunGoesAgainOnItsOwn) {
    struct Case {
        std::string name;
        std::function<void()> start;
        std::string again;  // the job the pump sends after the identity
        std::uint8_t doing;
    };
    // Each job now carries "expecting", although none was expected at the start: it is the
    // standing the refused run found.
    const Case cases[] = {
        {"commit", [&] { git->commit(core, "fix typo"); }, "Commit fix typo expecting", op::commit},
        {"merge", [&] { git->merge(core); }, "Merge pulled expecting", op::merge},
        {"pull", [&] { git->merge_of(core, merged()); }, "Merge pulled expecting", op::pull},
    };
    // What a plain merge merges, as its failed run found it.
    auto upstream = merged();
    // Set for the merge that was started without a pull. The pull's merge brings its own source
    // and does not take this one.
    upstream.plain = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        git->change = ostrel_git::Change{};
        c.start();
        sent();
        refuse_identity(upstream);
        const std::uint64_t number = git->outcome()->number;
        git->identify(core, "Ann", "ann@example.org");
        EXPECT_EQ(sent(), std::vector<std::string>{"Identify Ann ann@example.org"});
        finish(work::Outcome{work::Identified{}});
        // Nothing is told of the identity itself; the run that waited starts at the next pump.
        EXPECT_EQ(git->outcome()->number, number);
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(notices(pump()).empty());
        EXPECT_EQ(sent(), std::vector<std::string>{c.again});
        EXPECT_EQ(git->doing(), c.doing);
        // The expectation has gone to the job and must not be left for the operation after it. The
        // run itself is still remembered, as it could be refused for the identity once more.
        EXPECT_FALSE(git->expect);
        EXPECT_TRUE(git->change.waits);
        // The branch moved meanwhile: the run fails with the standing check's sentence, and waits no more.
        finish(Problem{Problem::Message{"The branch moved."}});
        EXPECT_EQ(told(), "failed The branch moved.");
        EXPECT_EQ(notices(pump()).size(), 1u);
        EXPECT_FALSE(git->change.waits);
    }
}

// A refused name or address must not lose the commit. The question comes back with the user's own
// entries instead of git's guess, so that a slip can be corrected without typing it all again.
TEST_F(GitService, ARefusedIdentityAsksAgainWithWhatTheUserGave) {
    git->commit(core, "m");
    refuse_identity();
    git->identify(core, "Ann", "not an address");
    // The worker hands back what it was given.
    Done::Finished refused;
    refused.name = "Ann";
    refused.email = "not an address";
    refused.result = Problem{Problem::Message{"The address is not valid."}};
    refused.epoch = git->epoch;
    refused.op = op::identify;
    git->take(core, Done{std::move(refused)});
    EXPECT_EQ(told(), "identity Ann <not an address>");
    // The reason is told in a notice, as the outcome is again the question for an identity and has
    // no room for it.
    EXPECT_EQ(notices(pump()), std::vector<std::string>{"The name and e-mail address could not be written "
                                                        "down. The address is not valid. | "});
    // The commit is still the run that waits; the failed identify did not take its place.
    EXPECT_EQ(git->waits(), op::commit);
    // Given well the second time, the commit runs.
    git->identify(core, "Ann", "ann@example.org");
    finish(work::Outcome{work::Identified{}});
    sent();
    pump();
    EXPECT_EQ(sent(), std::vector<std::string>{"Commit m expecting"});
}

// Before a commit or merge goes again, the open documents are saved. If that cannot be done, the
// run ends here and must not leave anything behind that would start it later.
TEST_F(GitService, AWaitingRunThatCannotSaveFirstEndsWithTheSaveOwnNotice) {
    struct Case {
        std::string name;
        std::function<void()> start;
        std::uint8_t failed;  // the operation the kept failure names
    };
    const Case cases[] = {
        {"commit", [&] { git->commit(core, "m"); }, op::commit},
        {"a pull's merge", [&] { git->merge_of(core, merged()); }, op::pull},
    };
    docs.put_script(Path("t.py"), "print(1)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        git->change = ostrel_git::Change{};
        c.start();
        refuse_identity();
        git->identify(core, "Ann", "ann@example.org");
        finish(work::Outcome{work::Identified{}});
        sent();
        // A script the user is typing in cannot be saved now. It is set only after the identity
        // was taken in, so the pump that starts the waiting run is the one to meet it.
        docs.typing = {Path("t.py")};
        const std::uint64_t number = git->outcome()->number;
        const auto told_now = notices(pump());
        docs.typing.clear();
        EXPECT_TRUE(sent().empty());
        ASSERT_EQ(told_now.size(), 1u);
        EXPECT_NE(told_now[0].find("Finish what you are typing in “t.py” first"), std::string::npos);
        EXPECT_EQ(git->outcome()->number, number + 1);
        EXPECT_EQ(git->outcome()->op, c.failed);
        // The failure has an empty text because the save has told its own reason. A second notice
        // would repeat it, hence exactly one above.
        EXPECT_EQ(told(), "failed ");
        EXPECT_EQ(git->doing(), op::none);
        EXPECT_FALSE(git->change.waits);
        EXPECT_FALSE(git->expect);
    }
}

}  // namespace git_service_test

namespace git_service_test {

// A lock held by another program for a moment should not make the repository vanish from the
// views. Two failures in a row are bridged by the old reading, marked stale; the third counts.
TEST_F(GitService, AReadingFailingForAMomentKeepsTheRepositoryShownTwice) {
    const Problem busy{Problem::Message{"the index is locked"}};
    // Per case the readings in order ("t" failed for a moment, "f" failed for good, "r" a repository) and
    // what is shown after each: "stale" the repository kept, "repo", "failed".
    struct Case {
        std::string readings;
        std::vector<std::string> shown;
    };
    // In "ttrtt" the good reading in the middle starts the count anew, so the two failures after
    // it are bridged again. In "ftt" there is no repository left to keep, so a passing failure
    // cannot bring one back.
    const Case cases[] = {
        {"ttt", {"stale", "stale", "failed"}},
        {"ttrtt", {"stale", "stale", "repo", "stale", "stale"}},
        {"f", {"failed"}},
        {"ftt", {"failed", "failed", "failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readings);
        git->state_ = State{repo()};
        git->tries = 0;
        std::string before = "repo";
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            const char r = c.readings[i];
            const std::uint64_t rev = git->rev();
            // Reset before each reading, so the check below sees what this reading asked for and
            // not an earlier one.
            git->soon = false;
            reading(r == 'r' ? State{repo()} : State{State::Failed{busy}}, r == 't');
            const ostrel_core::git::Repo* shown = git->state().repo();
            const std::string now = shown == nullptr ? "failed" : shown->stale ? "stale" : "repo";
            EXPECT_EQ(now, c.shown[i]) << i;
            // A kept repository is read again soon.
            EXPECT_EQ(git->soon, now == "stale") << i;
            // A second stale reading looks like the first, so the views are not told; going from
            // repo to stale, back, or to failed raises the revision.
            EXPECT_EQ(git->rev() > rev, now != before) << i;
            before = now;
        }
    }
    // The next pump asks for that reading 400 ms later.
    git->state_ = State{repo()};
    git->tries = 0;
    reading(State{State::Failed{busy}}, true);
    sent();
    pump();
    ASSERT_TRUE(git->due);
    EXPECT_LE(*git->due - std::chrono::steady_clock::now(), 400ms);
    // The lower bound leaves 100 ms for the time that passes between the pump and this line.
    EXPECT_GT(*git->due - std::chrono::steady_clock::now(), 300ms);
}

// Uncommitted changes may differ after any reading, even one that equals the last. A diff against
// a commit cannot change and is left alone, revision included.
TEST_F(GitService, EveryReadingMarksTheUncommittedDiffsStale) {
    git->compare(core, Path("a.md"), std::nullopt);
    git->compare(core, Path("a.md"), std::string("abc"));
    git->take(core, Done{Done::Diff{ostrel_core::git::FileDiff{}, 1}});
    git->take(core, Done{Done::Diff{ostrel_core::git::FileDiff{}, 2}});
    const std::uint64_t seen = git->held[0].rev;
    const std::uint64_t committed = git->held[1].rev;
    reading(State{repo()});
    EXPECT_TRUE(git->diff(Path("a.md"), std::nullopt)->stale);
    EXPECT_GT(git->held[0].rev, seen);
    EXPECT_FALSE(git->diff(Path("a.md"), std::string("abc"))->stale);
    EXPECT_EQ(git->held[1].rev, committed);
    // Read again, the diff is fresh until the next reading.
    git->compare(core, Path("a.md"), std::nullopt);
    // Takes the ticket from the held diff, since the request just above gave it a new one.
    git->take(core, Done{Done::Diff{ostrel_core::git::FileDiff{}, git->held[0].ticket}});
    EXPECT_FALSE(git->diff(Path("a.md"), std::nullopt)->stale);
    reading(State{repo()});
    EXPECT_TRUE(git->diff(Path("a.md"), std::nullopt)->stale);
}

// A repository's git folder can lie outside the vault, where the vault's watcher does not see
// commits. Starting a watcher costs time and leaves a gap, so an equal list must keep the ones
// that run.
TEST_F(GitService, GitFoldersOutsideTheVaultAreWatchedAndReplacedOnlyWhenTheyDiffer) {
    const Path one = folder("one.git", {"HEAD"});
    const Path two = folder("two.git", {"HEAD"});
    std::filesystem::create_directories(std::filesystem::path((one / "refs/heads").bytes()));
    std::filesystem::create_directories(std::filesystem::path((one / "objects/ab").bytes()));
    struct Case {
        std::string name;
        std::vector<Path> watch;
        bool replaced;  // new watchers, and a reading for what changed before they started
        std::size_t watching;
    };
    // The lists are compared in order, so swapping two folders counts as a change. A folder that
    // cannot be watched keeps its place without a watcher: two entries, one watching. The last
    // case leaves one.git watched for the steps below.
    const Case cases[] = {
        {"two folders", {one, two}, true, 2},
        {"the same two", {one, two}, false, 2},
        {"in another order", {two, one}, true, 2},
        {"one cannot be watched", {one, dir / "missing"}, true, 1},
        {"none", {}, true, 0},
        {"none again", {}, false, 0},
        {"one", {one}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The addresses of the running watchers. If the list is the same, each must still be the
        // very same object, not an equal new one.
        std::vector<const void*> before;
        for (const auto& o : git->outside) before.push_back(o.watch.get());
        sent();
        reading(State{repo()}, false, c.watch);
        ASSERT_EQ(git->outside.size(), c.watch.size());
        std::size_t watching = 0;
        for (std::size_t i = 0; i < c.watch.size(); ++i) {
            EXPECT_EQ(git->outside[i].path, c.watch[i]);
            watching += git->outside[i].watch != nullptr;
            if (!c.replaced) {
                EXPECT_EQ(git->outside[i].watch.get(), before[i]);
            }
        }
        EXPECT_EQ(watching, c.watching);
        // What changed between the last reading and the start of the new watchers went unseen, so
        // one more reading is asked for. With an empty list there is nothing to have missed.
        EXPECT_EQ(sent().size(), c.replaced && !c.watch.empty() ? 1u : 0u);
    }
    // Another program's commit there: a reading is due, as for a change in the vault.
    pump();
    // Clears what the cases left due, so a reading due later comes from the write that follows.
    git->due.reset();
    std::ofstream(std::filesystem::path((one / "refs/heads/main").bytes())) << "0123";
    for (int i = 0; i < 2000 && !git->due; ++i) {
        std::this_thread::sleep_for(5ms);
        pump();
    }
    EXPECT_TRUE(git->due);
    // Its objects are not watched: of a write there and one to its references after it, only the second
    // is reported (the watcher reports in order; the first write's reports may still be arriving).
    std::ofstream(std::filesystem::path((one / "objects/ab/cdef").bytes())) << "x";
    std::ofstream(std::filesystem::path((one / "refs/heads/next").bytes())) << "4567";
    ASSERT_TRUE(git->outside.size() == 1 && git->outside[0].watch);
    std::set<std::string> reported;
    for (int i = 0; i < 2000 && !reported.contains("refs/heads/next"); ++i) {
        std::this_thread::sleep_for(5ms);
        pump();
        // A path stays settling for 300 ms after the pump that took it in: every one is seen here.
        for (const auto& settling : git->outside[0].watch->settling())
            reported.insert(settling.first.bytes());
    }
    // The later write must have been seen first; only then does the missing report about the
    // objects mean that they are not watched rather than not reported yet.
    EXPECT_TRUE(reported.contains("refs/heads/next"));
    std::vector<std::string> in_objects;
    std::ranges::copy_if(reported, std::back_inserter(in_objects),
                         [](const std::string& p) { return p.starts_with("objects"); });
    EXPECT_EQ(in_objects, std::vector<std::string>{});
    // Another folder drops them.
    git->clear();
    EXPECT_TRUE(git->outside.empty());
}

}  // namespace git_service_test

namespace git_service_test {

using ostrel_core::agent::Refusal;

// The suggestion with an agent whose one-off questions the test answers, on a repository with a change.
class GitSuggestion : public GitService {
  protected:
    // Builds on the base set-up, then adds the agent and a repository with one changed file, as
    // nothing is suggested for a clean one.
    void SetUp() override {
        GitService::SetUp();
        auto owned = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
        agent = owned.get();
        core.agent = std::move(owned);
        core.settings.git_suggest = true;
        git->state_ = State{changed()};
    }
    static ostrel_core::git::Repo changed() {
        ostrel_core::git::Repo r = repo();
        r.changes.entries.push_back({Path("a.md"), 1});
        return r;
    }
    // The worker's description of the changes asked for last.
    void describe(std::optional<std::string> text, std::uint64_t fingerprint) {
        // Answers with the number of the last question to the worker. No text means that the
        // changes still match the fingerprint it was asked about.
        git->take(core, Done{Done::Described{ostrel_git::suggest::Described{std::move(text), fingerprint},
                                             git->epoch, git->suggest_.asks}});
    }
    // The agent's calls since the last look, without their texts.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        // Shortens the questions to "ask_once", as they contain the whole prompt; the other calls
        // keep their ticket numbers.
        for (const std::string& l : log) out.push_back(l.starts_with("agent ask_once") ? "ask_once" : l);
        log.clear();
        return out;
    }
    const ostrel_core::git::Suggestion& shown() const { return *git->suggestion(); }

    ostrel_test::HostLog log;
    ostrel_test::AgentHostDouble* agent = nullptr;
};

// The way of a suggestion: the worker describes the changes, the agent is asked one question about
// them, and later pumps fetch the answer. A reading of the repository may mean new changes, but
// the model is asked again only if the fingerprint differs.
TEST_F(GitSuggestion, IsDescribedAskedAndShownThenReusedWhileNothingChanged) {
    git->suggest(core, false);
    EXPECT_EQ(sent(), std::vector<std::string>{"Suggest"});
    EXPECT_TRUE(shown().making);
    describe("M a.md\n+fix", 7);
    pump();
    // The question and the first look for its answer fall into the same pump; after that each pump
    // looks once more under the same ticket.
    EXPECT_EQ(calls(), (std::vector<std::string>{"ask_once", "agent take_once 1"}));
    pump();  // no answer yet
    EXPECT_EQ(calls(), std::vector<std::string>{"agent take_once 1"});
    // The model's answer is cleaned before it is shown: the quotes around it, the full stop and
    // the line break go.
    agent->once_result = ostrel_core::agent::OnceResult{"\"Fix the typo.\"\n"};
    pump();
    EXPECT_EQ(shown().text, "Fix the typo");
    EXPECT_EQ(shown().number, 1u);
    EXPECT_FALSE(shown().making);
    EXPECT_TRUE(sent().empty());  // made once per move of the input

    // A reading moves the input: the line goes, the worker is asked whether anything changed.
    reading(State{changed()});
    // The line is taken away at once, as it may no longer describe the changes, and comes back
    // only when the worker has confirmed them.
    EXPECT_FALSE(shown().text);
    calls();
    pump();
    EXPECT_EQ(sent(), std::vector<std::string>{"Suggest reuse 7"});
    describe(std::nullopt, 7);
    pump();
    EXPECT_EQ(shown().text, "Fix the typo");
    // The same number says that it is the same suggestion, not a new one with equal words.
    EXPECT_EQ(shown().number, 1u);
    EXPECT_TRUE(calls().empty());  // the model is not asked again
}

TEST_F(GitSuggestion, StartsOnlyWhenWantedAndThereIsSomethingToSuggestFor) {
    ostrel_core::git::Repo clean = repo();
    ostrel_core::git::Repo merging = changed();
    merging.merging = true;
    struct Case {
        std::string name;
        bool setting;
        bool forced;
        ostrel_core::git::Repo repo;
        bool starts;
    };
    // The setting governs only suggestions made unasked; a request by the user needs no setting.
    // Neither gets one without changes or during a merge.
    const Case cases[] = {
        {"wanted with the setting on", true, false, changed(), true},
        {"wanted with the setting off", false, false, changed(), false},
        {"asked for with the setting off", false, true, changed(), true},
        {"nothing changed", true, false, clean, false},
        {"asked for, nothing changed", true, true, clean, false},
        {"during a merge", true, true, merging, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.settings.git_suggest = c.setting;
        git->unwanted();
        git->state_ = State{c.repo};
        git->suggest(core, c.forced);
        EXPECT_EQ(sent().size(), c.starts ? 1u : 0u);
        // A request with nothing to suggest for lapses.
        EXPECT_EQ(shown().making, c.starts);
        // Ends the suggestion of this case, so that the next one is not refused as already made
        // for the same input.
        git->moved();
        sent();
    }
}

// ForNow and ForGood part here: a busy agent is asked again at each pump and the suggestion stays
// under way, while no agent ends it and is shown until the input moves.
TEST_F(GitSuggestion, ABusyAgentIsAskedAgainEveryPumpAndNoAgentIsShown) {
    git->suggest(core, false);
    describe("M a.md", 3);
    agent->asked = std::unexpected(Refusal::ForNow);
    pump();
    pump();
    EXPECT_EQ(calls(), (std::vector<std::string>{"ask_once", "ask_once"}));
    EXPECT_TRUE(shown().making);
    agent->asked = 4;
    pump();
    EXPECT_EQ(calls(), (std::vector<std::string>{"ask_once", "agent take_once 4"}));
    // A failed answer leaves neither text nor sign of work. The suggestion is a convenience, so
    // its failure is not told.
    agent->once_result = ostrel_core::agent::OnceResult{std::unexpected(
        ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, "the model failed"))};
    pump();
    EXPECT_FALSE(shown().text);  // an error ends it without a word
    EXPECT_FALSE(shown().making);

    // No agent at all: marked, and not asked again until the input moves.
    git->moved();
    git->suggest(core, false);
    describe("M a.md", 3);
    agent->asked = std::unexpected(Refusal::ForGood);
    calls();
    pump();
    pump();
    EXPECT_EQ(calls(), std::vector<std::string>{"ask_once"});
    EXPECT_TRUE(shown().no_agent);
    EXPECT_FALSE(shown().making);
    // Without an agent host the same.
    core.agent.reset();
    // Taken back by hand, so the last check shows that a missing agent host sets the mark by
    // itself.
    git->suggest_.shown.no_agent = false;
    git->moved();
    git->suggest(core, false);
    describe("M a.md", 3);
    pump();
    EXPECT_TRUE(shown().no_agent);
}

// Changes in the vault make a running question out of date. It is dropped at once, but a new one
// waits for the reading that follows the rest, so it describes the files as they then are.
TEST_F(GitSuggestion, AChangeDuringTheQuestionDropsItAndStartsOverAfterTheRest) {
    struct Case {
        std::string name;
        bool forced;
    };
    for (const Case& c : {Case{"automatic", false}, Case{"the user's first try", true}}) {
        SCOPED_TRACE(c.name);
        core.settings.git_suggest = !c.forced;  // a request of the user needs no setting
        git->suggest(core, c.forced);
        ASSERT_EQ(sent().size(), 1u);
        describe("M a.md", 3);
        pump();
        ASSERT_TRUE(git->suggest_.step3);
        const auto ticket = git->suggest_.step3->ticket;
        calls();

        // The vault changes: the question is dropped at this pump, nothing starts before a reading.
        const auto t0 = std::chrono::steady_clock::now();
        // What the vault's watcher would raise when it reports a change; the watcher itself is off
        // in this fixture.
        ++core.vault.watch_rounds;
        pump(t0);
        EXPECT_EQ(calls(), std::vector<std::string>{"agent drop_once " + std::to_string(ticket)});
        EXPECT_EQ(shown().making, c.forced);  // the user's request is made once more
        // The reading is due 400 ms after the last change: one millisecond earlier nothing is
        // sent, at 400 ms it is.
        pump(t0 + 399ms);
        EXPECT_TRUE(sent().empty());
        pump(t0 + 400ms);
        EXPECT_EQ(sent(), std::vector<std::string>{"State " + std::to_string(git->reads)});
        reading(State{changed()});
        pump(t0 + 401ms);
        // Started over.
        EXPECT_EQ(sent(), std::vector<std::string>{"Suggest"});
        describe("M a.md", 3);
        pump(t0 + 402ms);
        EXPECT_EQ(calls(),
                  (std::vector<std::string>{"ask_once", "agent take_once " + std::to_string(ticket)}));

        // A second change: the user's request is not made a third time; the automatic one starts again.
        ++core.vault.watch_rounds;
        // The change is seen at 500 ms, so its reading falls due at 900 ms. A user's request has
        // used its one repeat by then and lapses; otherwise constant saving could keep it going
        // without end.
        pump(t0 + 500ms);
        pump(t0 + 900ms);
        reading(State{changed()});
        pump(t0 + 910ms);
        EXPECT_EQ(std::ranges::count(sent(), std::string("Suggest")), c.forced ? 0 : 1);
        EXPECT_EQ(shown().making, !c.forced);
        git->unwanted();
        git->moved();
        // Clears what the round left behind, so the second round starts as the first did.
        git->suggest_.redo = ostrel_git::Suggest::Redo::None;
        sent();
        calls();
    }
}

}  // namespace git_service_test

namespace git_service_test {

// Two rules are at work: a reading comes 400 ms after the last change, and at the latest 5 s after
// the first change not yet read. With a save every 300 ms the rest never comes, so the limit sets
// the pace.
TEST_F(GitService, ASaveEvery300msIsReadAt5sThen10sThen400msAfterTheLast) {
    using namespace std::chrono;
    using Effect = ostrel_core::effects::Effect;
    const auto t0 = steady_clock::now();
    const auto end = t0 + 12s;
    const int saves = 35;  // at 0 s, 0.3 s, … 10.2 s
    sent();
    std::vector<milliseconds> readings;
    std::vector<milliseconds> ticks_after;  // ticks once the saves stopped
    int made = 0;
    auto next_save = t0;
    // The loop ticks at each save and when a pump asks for a wake-up, and at no other time.
    for (auto now = t0; now <= end;) {
        if (made < saves && now == next_save) {
            ++core.vault.watch_rounds;
            ++made;
            next_save += 300ms;
        }
        // next_save is 300 ms past the last save, so this holds for the ticks after 10.2 s only.
        if (made == saves && now > next_save - 300ms)
            ticks_after.push_back(duration_cast<milliseconds>(now - t0));
        const auto out = pump(now);
        for (const std::string& job : sent()) {
            if (job.starts_with("State")) readings.push_back(duration_cast<milliseconds>(now - t0));
        }
        // When the saves are over and no wake-up is asked for, this lies past the end and the loop
        // stops.
        auto next = made < saves ? next_save : end + 1ms;
        for (const Effect& e : out) {
            if (const auto* w = e.as<ostrel_core::effects::Wake>())
                next = std::min(next, now + duration_cast<steady_clock::duration>(w->wait));
        }
        now = next;
    }
    // The first save at 0 s is read at 5 s. The next unread one is at 5.1 s and is read at 10.1 s.
    // The last, at 10.2 s, is followed by quiet and is read 400 ms later, at 10.6 s.
    EXPECT_EQ(readings, (std::vector<milliseconds>{5000ms, 10100ms, 10600ms}));
    // Then nothing wakes the loop.
    EXPECT_EQ(ticks_after, std::vector<milliseconds>{10600ms});
}

}  // namespace git_service_test

namespace git_service_test {

// A pull saves the open documents between its fetch and its merge. A script still being typed
// stops it there: the fetched commits stay, the merge is not sent, and the failure is the pull's.
TEST_F(GitService, APullWhoseMergeCannotSaveFirstFailsWithTheSaveOwnNotice) {
    docs.put_script(Path("t.py"), "print(1)");
    docs.typing = {Path("t.py")};
    git->pull(core);
    worker.layer->release();
    std::vector<std::string> told;
    // Collects the notices of each pump itself; settle() would drop them.
    for (int i = 0; i < 500 && git->doing() == op::pull; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ranges::move(notices(pump()), std::back_inserter(told));
    }
    docs.typing.clear();
    // The fetch is done, the merge never starts; the repository is read again.
    EXPECT_EQ(sent(), std::vector<std::string>{"State " + std::to_string(git->reads)});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Finish what you are typing in “t.py” first"), std::string::npos);
    EXPECT_EQ(git->outcome()->op, op::pull);
    // The local list `told` hides the fixture's method of that name, hence this->. The text is
    // empty as the save has already told the reason.
    EXPECT_EQ(this->told(), "failed ");
    EXPECT_EQ(git->doing(), op::none);
}

}  // namespace git_service_test
