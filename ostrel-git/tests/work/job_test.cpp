/*
 * Runs Job on its own, with no worker thread, over a WorkLayer that records each call as a line of
 * text and answers with values a case can preset. The first table follows a job through run: which
 * layer functions it reaches, in what order, and what the returned result says. A separate test
 * follows a cancel flag into a run. The last table covers Job::replaces, which decides from a
 * newly sent job and a queued one whether the queued one can go.
 */
#include "ostrel_git/work/job.hpp"

#include <gtest/gtest.h>

#include "support/work_layer.hpp"

namespace job_test {

using ostrel_core::git::Expectation;
using ostrel_core::git::Problem;
using ostrel_core::git::Standing;
using ostrel_core::paths::Path;
using ostrel_git::repo::Pulled;
using ostrel_git::work::Job;
using ostrel_git_test::message_problem;
using ostrel_git_test::WorkLayer;

// A job given this makes the layer check "stands h0" before it changes anything; a job given {}
// skips that check. The true shows up as "agent=1" where Resolve passes the expectation on.
const Expectation kAgentAt{Standing{"main", "h0", {}}, true};
// Handed to a Merge directly, so the run never asks the layer for "merging". Its "u1" is what the
// merge call receives, and it returns in "again=h1+u1" when an identity is missing.
const Pulled kPull{"refs/heads/main", "refs/remotes/origin/main", "u1", "h1", false, false};
// Serves as the layer's answer to "merging". The different "u2" proves that the merge used this
// answer and not a pull handed in with the job.
const Pulled kPlain{"refs/heads/main", "refs/remotes/origin/main", "u2", "h1", false, true};

// Each changing job calls the repository functions in its order, and its result carries what the service
// needs to ask again after a missing identity.
TEST(JobRun, CallsAndResults) {
    struct Case {
        const char* name;
        Job job;
        // Presets the layer's answers before the run. It stays empty where the defaults will do.
        std::function<void(WorkLayer&)> set;
        // The complete list in order, so a call that must not happen fails the case as well: after
        // a refused "stands h0" no "commit" or "merge" may follow.
        std::vector<std::string> calls;
        // The result as told() writes it, or "" when run returns none, as for Log, More and Stop.
        std::string done;
    };
    const Path root("v");
    // Commit and Merge read the standing first, even with no expectation to check; Abort and
    // Resolve do not. The number after "finished" names the operation, and a Merge has two: 9 when
    // it carries a pull's fetch, 4 when it finds its own. Suggest passes its 42 on only when its
    // first field is true: "describe in 1 h1 42" against a "-" in the last place.
    const Case cases[] = {
        {"commit",
         {Job::Commit{root, "msg", {}, 3, 99}},
         {},
         {"standing", "commit msg 99"},
         "finished 0 Committed"},
        {"commit refused by the standing",
         {Job::Commit{root, "msg", kAgentAt, 3, 99}},
         [](WorkLayer& l) { l.stands_is = message_problem("moved"); },
         {"standing", "stands h0"},
         "finished 0 \"moved\""},
        {"commit wanting an identity",
         {Job::Commit{root, "msg", kAgentAt, 3, 99}},
         [](WorkLayer& l) { l.commit_is = std::unexpected(Problem{Problem::NoIdentity{}}); },
         {"standing", "stands h0", "commit msg 99", "who"},
         "finished 0 NoIdentity who=Ann/ann@example.org again=h1"},
        {"commit wanting an identity without a standing",
         {Job::Commit{root, "msg", {}, 3, 99}},
         [](WorkLayer& l) {
             // Only NoIdentity leads to the extra "who" call. The "locked" failure in the next
             // case ends the run without it.
             l.commit_is = std::unexpected(Problem{Problem::NoIdentity{}});
             // An unreadable standing does not stop a commit that has no expectation. It only
             // leaves nothing to ask again with, so "again=h1" is missing from the result.
             l.standing_is = std::unexpected(message_problem("unreadable"));
         },
         {"standing", "commit msg 99", "who"},
         "finished 0 NoIdentity who=Ann/ann@example.org"},
        {"commit failing otherwise",
         {Job::Commit{root, "msg", {}, 3, 99}},
         [](WorkLayer& l) { l.commit_is = std::unexpected(message_problem("locked")); },
         {"standing", "commit msg 99"},
         "finished 0 \"locked\""},
        {"merge of a pull's fetch",
         {Job::Merge{root, kPull, {}, 3, 5}},
         {},
         {"standing", "merge 5 u1"},
         "finished 9 UpToDate"},
        {"merge of its own",
         {Job::Merge{root, {}, {}, 3, 5}},
         [](WorkLayer& l) {
             l.merging_is = kPlain;
             // A merge that stops is still a result and not a Problem, so it is told as "finished
             // 4 Stopped", with no "who" call.
             l.merge_is = ostrel_git::repo::MergeEnd{ostrel_git::repo::Stopped{2}};
         },
         {"standing", "merging", "merge 5 u2"},
         "finished 4 Stopped"},
        {"merge with nothing to merge",
         {Job::Merge{root, {}, {}, 3, 5}},
         {},
         {"standing", "merging", "merge 5 -"},
         "finished 4 UpToDate"},
        {"merge wanting an identity",
         {Job::Merge{root, kPull, kAgentAt, 3, 5}},
         [](WorkLayer& l) { l.merge_is = std::unexpected(Problem{Problem::NoIdentity{}}); },
         {"standing", "stands h0", "merge 5 u1", "who"},
         "finished 9 NoIdentity who=Ann/ann@example.org again=h1+u1"},
        {"merge refused by the standing",
         {Job::Merge{root, kPull, kAgentAt, 3, 5}},
         [](WorkLayer& l) { l.stands_is = message_problem("moved"); },
         {"standing", "stands h0"},
         "finished 9 \"moved\""},
        {"resolve",
         {Job::Resolve{root, Path("a.md"), kAgentAt, 3, true}},
         {},
         {"expected a.md agent=1", "resolve a.md keep"},
         "finished 5 Resolved"},
        {"resolve refused",
         {Job::Resolve{root, Path("a.md"), {}, 3, false}},
         [](WorkLayer& l) { l.expected_is = message_problem("yours"); },
         {"expected a.md -"},
         "finished 5 \"yours\""},
        {"abort", {Job::Abort{root, {}, 3}}, {}, {"abort"}, "finished 6 Aborted"},
        {"abort refused",
         {Job::Abort{root, kAgentAt, 3}},
         [](WorkLayer& l) { l.stands_is = message_problem("moved"); },
         {"stands h0"},
         "finished 6 \"moved\""},
        {"identify",
         {Job::Identify{root, "Bo", "bo@x", 3}},
         {},
         {"identify Bo bo@x"},
         "finished 1 Identified who=Bo/bo@x"},
        {"identify failing",
         {Job::Identify{root, "Bo", "bo@x", 3}},
         [](WorkLayer& l) { l.setup_is = message_problem("read-only"); },
         {"identify Bo bo@x"},
         "finished 1 \"read-only\" who=Bo/bo@x"},
        {"init", {Job::Init{root, 3}}, {}, {"init"}, "finished 2 Initialized"},
        {"set remote",
         {Job::SetRemote{root, "https://h/r.git", 3}},
         {},
         {"set_remote https://h/r.git"},
         "finished 3 RemoteSet"},
        {"state", {Job::State{root, 3, 8}}, {}, {"state v"}, "state 8"},
        {"diff", {Job::Diff{root, Path("a.md"), "c1", 8}}, {}, {"diff a.md c1"}, "diff 8"},
        {"suggest reusing",
         {Job::Suggest{true, 42, root, Path("in"), {{Path("a.md"), 1}}, "h1", 3, 6}},
         {},
         {"describe in 1 h1 42"},
         "described 6"},
        {"suggest afresh",
         {Job::Suggest{false, 42, root, Path(""), {}, {}, 3, 6}},
         {},
         {"describe  0 - -"},
         "described 6"},
        {"question without a bound",
         {Job::Query{{}, root, {}, 8, {}}},
         {},
         {"answer 0"},
         "answer 8 answered"},
        {"question with a bound",
         {Job::Query{{}, root, {}, 8, 512}},
         {},
         {"answer 512"},
         "answer 8 answered"},
        {"plan", {Job::Plan{root, 8, 9}}, {}, {"plan 9"}, "planned 8 9"},
        {"log", {Job::Log{root, Path("a.md"), 1}}, {}, {}, ""},
        {"more", {Job::More{1}}, {}, {}, ""},
        {"stop", {Job::Stop{}}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case, since both the recorded calls and the preset answers would
        // otherwise carry over into the next.
        WorkLayer layer;
        // Calling an empty std::function throws std::bad_function_call, hence the test first.
        if (c.set) c.set(layer);
        auto done = c.job.run(layer);
        EXPECT_EQ(layer.calls(), c.calls);
        // The result is optional and must not be dereferenced when absent; "" stands for that in
        // the table.
        EXPECT_EQ(done ? ostrel_git_test::told(*done) : "", c.done);
    }
}

// A question's cancel flag is the one the service holds: setting it reaches the run.
TEST(JobRun, QuestionSeesTheServicesCancel) {
    WorkLayer layer;
    Job::Query query{{}, Path("v"), {}, 1, {}};
    // Copied before the query is moved into the Job below. The copy shares its state with the
    // original, which is why setting this const copy is seen by the run.
    const ostrel_git::work::Cancel held = query.cancel;
    // Set before the run starts, so the outcome does not depend on timing.
    held.set();
    (void)Job{std::move(query)}.run(layer);
    // The 0 is how an absent bound is recorded, as in "question without a bound" above;
    // "cancelled" is there because the flag was already set.
    EXPECT_EQ(layer.calls(), std::vector<std::string>{"answer 0 cancelled"});
}

// A queued reading may go when the fresh job makes its answer useless. Changing jobs, questions
// and plans must each run, so even an identical one replaces nothing.
TEST(JobReplaces, OnlyRepeatedReadings) {
    struct Case {
        const char* name;
        // The two sides are not interchangeable: a fresh Log replaces a queued More, but a fresh
        // More leaves a queued Log in place, since dropping it would lose the history that was
        // asked for.
        Job fresh;
        Job queued;
        bool replaces;
    };
    const Path root("v");
    const Job commit{Job::Commit{root, "m", {}, 1, 1}};
    // State replaces State even for another root, while Diff needs the same file and the same
    // commit. Paths compare by their parts, so "n/a.md" equals "n/.//a.md", but case counts:
    // "a.md" is not "A.md". An absent commit, meaning the uncommitted changes, matches only
    // another absent one. The differing last numbers, such as 2 and 1 in the diffs, play no part.
    const Case cases[] = {
        {"state, state", {Job::State{root, 1, 2}}, {Job::State{Path("other"), 0, 1}}, true},
        {"state, commit", {Job::State{root, 1, 2}}, commit, false},
        {"commit, commit", commit, commit, false},
        {"log, more", {Job::Log{root, Path("a.md"), 2}}, {Job::More{1}}, true},
        {"log, log", {Job::Log{root, Path("a.md"), 2}}, {Job::Log{root, Path("b.md"), 1}}, true},
        {"stop, stop", {Job::Stop{}}, {Job::Stop{}}, true},
        {"stop, log", {Job::Stop{}}, {Job::Log{root, Path("b.md"), 1}}, true},
        {"more, more", {Job::More{2}}, {Job::More{1}}, true},
        {"more, log", {Job::More{2}}, {Job::Log{root, Path("b.md"), 2}}, false},
        {"log, state", {Job::Log{root, Path("a.md"), 2}}, {Job::State{root, 1, 2}}, false},
        {"suggest, suggest", {Job::Suggest{}}, {Job::Suggest{}}, true},
        {"diff of the same file and commit",
         {Job::Diff{root, Path("a.md"), "c", 2}},
         {Job::Diff{root, Path("a.md"), "c", 1}},
         true},
        {"diff of the uncommitted changes",
         {Job::Diff{root, Path("n/a.md"), {}, 2}},
         {Job::Diff{root, Path("n/.//a.md"), {}, 1}},
         true},
        {"diff of another commit",
         {Job::Diff{root, Path("a.md"), "c", 2}},
         {Job::Diff{root, Path("a.md"), "d", 1}},
         false},
        {"diff of a commit, of the changes",
         {Job::Diff{root, Path("a.md"), "c", 2}},
         {Job::Diff{root, Path("a.md"), {}, 1}},
         false},
        {"diff of another file",
         {Job::Diff{root, Path("a.md"), {}, 2}},
         {Job::Diff{root, Path("A.md"), {}, 1}},
         false},
        {"question, question", {Job::Query{}}, {Job::Query{}}, false},
        {"plan, plan", {Job::Plan{root, 2, 7}}, {Job::Plan{root, 1, 7}}, false},
    };
    for (const Case& c : cases) {
        // A failed EXPECT_EQ does not end the loop, so the name is what tells which pair went
        // wrong.
        SCOPED_TRACE(c.name);
        // The fresh job goes first; swapping the arguments would turn the "more, log" and "log,
        // more" answers round.
        EXPECT_EQ(Job::replaces(c.fresh, c.queued), c.replaces);
    }
}

}  // namespace job_test
