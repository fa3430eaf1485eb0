// Fetch, pull, push and their plans against bare repositories on the disk (file remotes): the runs' checks,
// their outcomes and what they change, and a confirmed run that no longer finds what was planned. The
// https runs are in remote_runs_https_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ostrel_git/init.hpp"
#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/net/ended.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/packing.hpp"
#include "ostrel_git/net/plan.hpp"
#include "ostrel_git/net/push.hpp"
#include "support/git_fixture.hpp"
#include "support/hooked.hpp"

namespace remote_runs_test {

using namespace ostrel_git;
namespace fs = std::filesystem;

// Only the Message kind carries a sentence. Any other kind gives a marker that equals none of the
// expected texts, so a comparison fails with something readable instead of throwing.
std::string text_of(const net::Problem& p) {
    if (const auto* m = std::get_if<net::Problem::Message>(&p.kind)) return m->text;
    return "<not a message>";
}

// The end as a text: the Problem's sentence, or the outcome's name and payload.
std::string said(const net::Ended& e) {
    // The kinds are tried one after another and whatever is left over reads "Cancelled". A kind
    // newly added to net::Ended would therefore show up as a cancelled run until it gets a line
    // here.
    if (const auto* p = std::get_if<net::Problem>(&e)) return text_of(*p);
    // The " follows" suffix tells a push that also wrote what the branch follows from a plain one:
    // "Pushed origin/side follows" against "Pushed origin/side".
    if (const auto* p = std::get_if<net::Pushed>(&e))
        return "Pushed " + p->to + (p->follows ? " follows" : "");
    if (std::holds_alternative<net::NothingToPush>(e)) return "NothingToPush";
    if (std::holds_alternative<net::Rejected>(e)) return "Rejected";
    if (std::holds_alternative<net::Fetched>(e)) return "Fetched";
    return "Cancelled";
}

// Expected for a push and for a pull alike when the checked out branch or its commit no longer
// matches the plan's standing.
const std::string moved =
    "The repository is not as it was when this was asked for (another branch or commit is checked out, or "
    "the "
    "merge is over or another one): nothing was done.";

// A repository "w" on main with origin "r.git" (a bare repository on the disk) that main follows, and a
// second clone "o" of it that pushes first where a test needs the remote ahead.
struct Runs : ::testing::Test {
    Runs() {
        f.repo("w");
        f.bare_remote("w", "r.git");
    }

    std::string vault() const { return (f.root() / "w").string(); }
    ostrel_core::paths::Path path() const { return f.path("w"); }

    // Each call destroys the previous Wire and builds a new one, so no run sees the signs of the
    // one before. The reference, and whatever a test reads through wire_->signs, holds only until
    // the next push, fetch or pull of the fixture.
    net::Wire& wire(std::optional<net::Expect> expect = std::nullopt) {
        net::Signs signs;
        signs.expect = std::move(expect);
        wire_.emplace(path(), cancel, net::steady(), nullptr, std::move(signs));
        return *wire_;
    }
    net::Ended push(std::optional<net::Expect> expect = std::nullopt) {
        return net::push(path(), wire(expect));
    }
    net::Ended fetch(std::optional<net::Expect> expect = std::nullopt) {
        return net::fetch(path(), wire(expect));
    }
    // Its end is a variant of its own and not a net::Ended, so said() cannot take it: the tests
    // ask for the alternative themselves.
    std::variant<repo::Pulled, net::Cancelled, net::Problem> pull(std::optional<net::Expect> expect = {}) {
        return net::pull(path(), wire(expect));
    }
    // A new commit in the clone "o", pushed to the remote's `branch`; its id.
    std::string ahead(const std::string& branch = "main") {
        // The clone is made by the first call and kept. It never fetches, so a later call for a
        // branch that has moved on by other hands would be refused by git as no fast-forward.
        if (!fs::exists(f.root() / "o")) f.git("", "clone -q r.git o");
        // The counter gives each commit of one test its own message.
        const std::string id = f.commit("o", "o " + std::to_string(++made));
        // HEAD:branch sends the clone's current commit to the named branch whatever is checked out
        // in "o", so ahead("side") creates the branch on the remote when it is not there yet.
        f.git("o", "push -q origin HEAD:" + branch);
        return id;
    }

    ostrel_git_test::GitFixture f;
    // Handed to every Wire built here; no test sets it, so no run is asked to stop.
    std::atomic<bool> cancel{false};
    // Declared after the flag and the repositories it works with, so it is destroyed before them.
    // It stays filled after a run, which lets a test look at the signs the run left.
    std::optional<net::Wire> wire_;
    int made = 0;
};

TEST_F(Runs, FetchesFromOriginWithADetachedHead) {
    const std::string id = ahead();
    f.git("w", "checkout -q --detach");
    EXPECT_EQ(said(fetch()), "Fetched");
    EXPECT_EQ(f.git("w", "rev-parse refs/remotes/origin/main"), id);
    // The run records where it went in the signs. Without a checked out branch it still has a
    // destination, but one with no source and no target.
    ASSERT_TRUE(wire_->signs.destination);
    EXPECT_EQ(wire_->signs.destination->source, "");
    EXPECT_EQ(wire_->signs.destination->target, "");
}

// A lock of a remote-tracking branch that another program holds is named by its file, never told as a
// remote that could not be reached; once it is gone, the fetch goes through.
TEST_F(Runs, AFetchMeetingALockOfARemoteBranchNamesIt) {
    const std::string id = ahead();
    // Git creates a ref's lock file only where none exists, so an empty file at that path is
    // enough to hold the lock.
    f.write("w/.git/refs/remotes/origin/main.lock", "");
    const std::string told = said(fetch());
    EXPECT_EQ(told.find("The remote could not be reached"), std::string::npos) << told;
    EXPECT_NE(
        told.find("/w/.git/refs/remotes/origin/main.lock” is there: git's copy of a branch of a remote is "
                  "locked by another program"),
        std::string::npos)
        << told;
    // The lock belongs to the other program: the fetch may name it but must leave it in place.
    EXPECT_TRUE(fs::exists(f.root() / "w/.git/refs/remotes/origin/main.lock"));
    fs::remove(f.root() / "w/.git/refs/remotes/origin/main.lock");
    EXPECT_EQ(said(fetch()), "Fetched");
    EXPECT_EQ(f.git("w", "rev-parse refs/remotes/origin/main"), id);
}

// The remote has the branch already, but the remote-tracking branch here is behind it and locked by another
// program (a killed run left the lock): the branch shows ahead, so Push names that lock rather than saying
// there is nothing to push. Once the lock is gone, the push brings the remote-tracking branch up to date.
TEST_F(Runs, APushThatCannotTellItsRemoteBranchNamesTheLock) {
    f.write("w/n.md", "new\n");
    const std::string head = f.commit("w", "n");
    f.git("w", "push -q origin main");
    // The push with git has just moved the remote-tracking branch to the new commit, so it is put
    // back by one. Now r.git has the commit while refs/remotes/origin/main says it has not.
    f.git("w", "update-ref refs/remotes/origin/main HEAD~1");
    f.write("w/.git/refs/remotes/origin/main.lock", "");
    const std::string told = said(push());
    EXPECT_NE(
        told.find("refs/remotes/origin/main.lock” is there: git's copy of a branch of a remote is locked by "
                  "another program"),
        std::string::npos)
        << told;
    fs::remove(f.root() / "w/.git/refs/remotes/origin/main.lock");
    // No commit has to travel, as the remote has had it all along; the next check shows that the
    // remote-tracking branch was nevertheless moved up to it.
    EXPECT_EQ(said(push()), "NothingToPush");
    EXPECT_EQ(f.git("w", "rev-parse refs/remotes/origin/main"), head);
}

// A push goes through while another program holds the lock of git's copy of the remote's branch: that copy
// still shows the branch ahead, and the push's sentence names the lock by its file beside "Pushed".
TEST_F(Runs, APushWhileItsRemoteBranchIsLockedNamesTheLockBesideThePush) {
    f.write("w/n.md", "new\n");
    const std::string head = f.commit("w", "n");
    f.write("w/.git/refs/remotes/origin/main.lock", "");
    const net::Ended ended = push();
    ASSERT_TRUE(std::holds_alternative<net::Pushed>(ended)) << said(ended);
    // told() turns the end into what is shown to the user. A push that went through has to come
    // out as an Outcome even though its sentence also carries the trouble with the lock.
    const auto outcome = net::told(ended);
    ASSERT_TRUE(std::holds_alternative<ostrel_core::git::Outcome>(outcome));
    // The sentence is optional; an absent one becomes an empty text, which fails the checks below
    // instead of throwing.
    const std::string sentence = std::get<ostrel_core::git::Outcome>(outcome).told().value_or("");
    EXPECT_TRUE(sentence.starts_with("Pushed to origin/main. ")) << sentence;
    EXPECT_NE(sentence.find("refs/remotes/origin/main.lock” is there: git's copy of a branch of a remote is "
                            "locked by another program"),
              std::string::npos)
        << sentence;
    EXPECT_EQ(f.git("r.git", "rev-parse main"), head);
    EXPECT_TRUE(fs::exists(f.root() / "w/.git/refs/remotes/origin/main.lock"));
    EXPECT_FALSE(f.step_left("w/.git"));
}

TEST_F(Runs, PullsWhatTheFetchBrought) {
    // Taken before the pull, because the result must name the commit the branch stood on as well
    // as the one that was fetched.
    const std::string head = f.git("w", "rev-parse HEAD");
    const std::string id = ahead();
    auto got = pull();
    // The streamed text is evaluated only when the check fails, so std::get<net::Problem> is not
    // reached after a good pull.
    ASSERT_TRUE(std::holds_alternative<repo::Pulled>(got)) << text_of(std::get<net::Problem>(got));
    EXPECT_EQ(std::get<repo::Pulled>(got),
              (repo::Pulled{"refs/heads/main", "refs/remotes/origin/main", id, head, false, false}));
}

TEST_F(Runs, PullsABranchThatFollowsNothingFromItsNamesake) {
    f.branch("w", "side", true);
    // The remote has no "side" yet, so there is no namesake to fall back on and the pull has
    // nothing to merge.
    auto none = pull();
    ASSERT_TRUE(std::holds_alternative<net::Problem>(none));
    EXPECT_EQ(text_of(std::get<net::Problem>(none)),
              "The branch follows no branch of a remote: there is nothing to merge.");
    const std::string head = f.git("w", "rev-parse HEAD");
    // Nothing is configured between the two pulls: the only change is that the remote now has a
    // branch "side", and that alone makes the second one succeed.
    const std::string id = ahead("side");
    auto got = pull();
    ASSERT_TRUE(std::holds_alternative<repo::Pulled>(got)) << text_of(std::get<net::Problem>(got));
    // The fifth value is true here and for the branch without commits, neither of which was set up
    // to follow anything, and false for main, which follows origin/main already.
    EXPECT_EQ(std::get<repo::Pulled>(got),
              (repo::Pulled{"refs/heads/side", "refs/remotes/origin/side", id, head, true, false}));
}

TEST_F(Runs, PullsIntoABranchWithoutCommits) {
    f.repo("e", false);
    f.git("e", "remote add origin ../r.git");
    const std::string id = f.git("w", "rev-parse HEAD");
    // The fixture's wire() is bound to "w", so a run in another repository needs a Wire of its
    // own.
    net::Wire w(f.path("e"), cancel, net::steady(), nullptr, net::Signs{});
    auto got = net::pull(f.path("e"), w);
    ASSERT_TRUE(std::holds_alternative<repo::Pulled>(got)) << text_of(std::get<net::Problem>(got));
    // The branch has no commit to stand on, so the place that holds the old HEAD in the other
    // pulls is empty.
    EXPECT_EQ(std::get<repo::Pulled>(got),
              (repo::Pulled{"refs/heads/main", "refs/remotes/origin/main", id, std::nullopt, true, false}));
}

TEST_F(Runs, RefusesAPullThatCannotBeMergedAsAsked) {
    struct Case {
        const char* name;
        const char* setup;  // git commands in w, ";"-separated
        std::string want;
    };
    // The third case maps only the branch x of "up" to a remote-tracking branch, while main
    // follows main of "up": the branch exists on the remote, yet a fetch would store it nowhere.
    // The last case has no setup command and changes a file instead.
    const Case cases[] = {
        {"a branch the remote no longer has", "config branch.main.merge refs/heads/gone",
         "The remote has no branch “gone” any more: there is nothing to pull. (What the repository remembers "
         "of "
         "it is not merged.)"},
        {"a remote that has no branches left",
         "init -q --bare ../empty.git;remote set-url origin ../empty.git",
         "The remote has no branch “main” any more: there is nothing to pull. (What the repository remembers "
         "of "
         "it is not merged.)"},
        {"a branch the remote is not set up to fetch",
         "remote add up ../r.git;config remote.up.fetch +refs/heads/x:refs/remotes/up/x;config "
         "branch.main.remote "
         "up",
         "The branch follows “main” of the remote “up”, which this repository is not set up to fetch "
         "(remote.up.fetch): there is nothing to pull it from. Pull with your git tool."},
        {"changes in the vault", "",
         "Commit your changes first: a merge starts from a vault without changes, so that it can be taken "
         "back."},
    };
    // Every case works on a fresh copy of the fixture's repositories, so one case's configuration
    // cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git_test::GitFixture g;
        g.copy_of(f);
        g.git_all("w", c.setup);
        if (std::string_view(c.setup).empty()) g.write("w/a.md", "changed\n");
        // What an earlier fetch brought is not taken for this one's.
        const std::string id = g.git("w", "rev-parse HEAD");
        // In FETCH_HEAD the field between the two tabs is empty for a branch meant for merging.
        // Both "gone" and "main" are listed that way, so a pull that read this leftover would find
        // a match and go on instead of refusing.
        g.write("w/.git/FETCH_HEAD",
                id + "\t\tbranch 'gone' of ../r.git\n" + id + "\t\tbranch 'main' of ../r.git\n");
        net::Wire w(g.path("w"), cancel, net::steady(), nullptr, net::Signs{});
        auto got = net::pull(g.path("w"), w);
        ASSERT_TRUE(std::holds_alternative<net::Problem>(got));
        EXPECT_EQ(text_of(std::get<net::Problem>(got)), c.want);
    }
}

TEST_F(Runs, RefusesPushesTheAppDoesNotMake) {
    // Shared by two cases: one leaves push.default unset, the other gives it an unknown value, and
    // both must be refused like "simple".
    const std::string other_name =
        "This branch follows “trunk”, a branch of another name. Git pushes to such a branch only where it is "
        "told to (push.default = upstream), and so does the app: push with your git tool, or set that.";
    struct Case {
        const char* name;
        const char* setup;  // git commands in w, ";"-separated
        std::string want;
    };
    const Case cases[] = {
        {"detached", "checkout -q --detach",
         "No branch is checked out (a detached HEAD): there is no branch to push. Check out a branch with "
         "your "
         "git tool first."},
        {"no commit", "checkout -q --orphan fresh",
         "The branch has no commit yet: there is nothing to push."},
        {"another push remote", "remote add up ../r.git;config branch.main.pushRemote up",
         "This branch is set up to be pushed to the remote “up”, another than the one it follows (“origin”). "
         "The "
         "app pushes to the remote it pulls from: push with your git tool."},
        {"another default push remote", "remote add up ../r.git;config remote.pushDefault up",
         "This branch is set up to be pushed to the remote “up”, another than the one it follows (“origin”). "
         "The "
         "app pushes to the remote it pulls from: push with your git tool."},
        {"push.default matching", "config push.default matching",
         "Git is set up to push in a way the app does not push (push.default = matching): push with your git "
         "tool."},
        {"push.default nothing", "config push.default nothing",
         "Git is set up to push in a way the app does not push (push.default = nothing): push with your git "
         "tool."},
        {"simple to another name", "config branch.main.merge refs/heads/trunk", other_name},
        {"an unknown push.default counts as simple",
         "config branch.main.merge refs/heads/trunk;config push.default odd", other_name},
        {"a local upstream", "config branch.main.remote .",
         "This branch follows a branch of this repository, not one of a remote: fetching, pulling and "
         "pushing it "
         "are not supported here. Use your git tool."},
    };
    // Committed before the copies are made, so there is something to send in each case and a
    // refusal cannot be mistaken for "NothingToPush". The orphan branch is the exception, being
    // refused for having no commit.
    f.commit("w", "new");
    // Origin's address is the relative ../r.git, so each copy of "w" pushes to the r.git beside
    // it. That copy must still list the same refs as the one it was made from.
    const std::string before = f.git("r.git", "for-each-ref");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git_test::GitFixture g;
        g.copy_of(f);
        g.git_all("w", c.setup);
        net::Wire w(g.path("w"), cancel, net::steady(), nullptr, net::Signs{});
        EXPECT_EQ(said(net::push(g.path("w"), w)), c.want);
        EXPECT_EQ(g.git("r.git", "for-each-ref"), before);
    }
}

TEST_F(Runs, PushesWherePushDefaultSays) {
    struct Case {
        const char* way;
        const char* pushed;  // the remote branch that gets the commit
        std::string want;
    };
    // In all three cases main follows trunk. "current" ignores that and pushes to the branch of
    // the same name, main; "upstream" and its older name "tracking" push to trunk.
    const Case cases[] = {
        {"current", "main", "Pushed origin/main"},
        {"upstream", "trunk", "Pushed origin/trunk"},
        {"tracking", "trunk", "Pushed origin/trunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ostrel_git_test::GitFixture g;
        g.copy_of(f);
        // Trunk is created with git first and the new commit is made afterwards, so the run has
        // exactly one commit to bring to a branch that already exists.
        g.git("w", "push -q origin main:trunk");
        g.git("w", "config branch.main.merge refs/heads/trunk");
        g.git("w", std::string("config push.default ") + c.way);
        const std::string id = g.commit("w", "new");
        net::Wire w(g.path("w"), cancel, net::steady(), nullptr, net::Signs{});
        EXPECT_EQ(said(net::push(g.path("w"), w)), c.want);
        EXPECT_EQ(g.git("r.git", std::string("rev-parse refs/heads/") + c.pushed), id);
        // The push has to move the remote-tracking branch too, or the branch would go on showing
        // as ahead.
        EXPECT_EQ(g.git("w", std::string("rev-parse refs/remotes/origin/") + c.pushed), id);
    }
}

TEST_F(Runs, AFirstPushSetsTheBranchToFollowThenHasNothingMore) {
    f.branch("w", "side", true);
    const std::string id = f.commit("w", "side");
    // The suffix says that the push wrote the branch's remote and merge settings, which the next
    // two checks read back from the configuration.
    EXPECT_EQ(said(push()), "Pushed origin/side follows");
    EXPECT_EQ(f.git("w", "config branch.side.remote"), "origin");
    EXPECT_EQ(f.git("w", "config branch.side.merge"), "refs/heads/side");
    EXPECT_EQ(f.git("r.git", "rev-parse refs/heads/side"), id);
    EXPECT_EQ(said(push()), "NothingToPush");
}

TEST_F(Runs, AFirstPushThatCannotWriteWhatItFollowsIsStillPushed) {
    f.branch("w", "side", true);
    const std::string id = f.commit("w", "side");
    // Another program holds the configuration's lock.
    fs::create_directory(f.root() / "w/.git/config.lock");
    // The commit has reached the remote, so the run ends as pushed; only the missing " follows"
    // shows that the settings were not written.
    EXPECT_EQ(said(push()), "Pushed origin/side");
    EXPECT_EQ(f.git("r.git", "rev-parse refs/heads/side"), id);
    fs::remove(f.root() / "w/.git/config.lock");
    // Git fails when asked for a key that is not set, and the fixture gives "<failed>" for that:
    // the branch follows nothing.
    EXPECT_EQ(f.git("w", "config branch.side.remote"), "<failed>");
}

TEST_F(Runs, APushBehindTheRemoteIsRejected) {
    const std::string theirs = ahead();
    // Both commits have the same parent, so neither main contains the other and the push is no
    // fast-forward.
    f.commit("w", "ours");
    EXPECT_EQ(said(push()), "Rejected");
    EXPECT_EQ(f.git("r.git", "rev-parse refs/heads/main"), theirs);
    // The first push ran while "w" knew nothing of the other commit. After this fetch its
    // remote-tracking branch shows it, and the answer must stay the same.
    f.git("w", "fetch -q");
    EXPECT_EQ(said(push()), "Rejected");
}

TEST_F(Runs, PlansNameWhatGoesWhereAndChangeNothing) {
    f.commit("w", "new");
    // A fetch rewrites this file, so finding the line unchanged at the end shows that planning
    // fetched nothing.
    f.write("w/.git/FETCH_HEAD", "kept\n");
    const std::string refs = f.git("w", "for-each-ref") + f.git("r.git", "for-each-ref");
    struct Case {
        // As the texts show, 8 plans a push, 9 a pull and 7 a fetch.
        std::uint8_t op;
        std::string text;
        // Only a push pins the commit it is to send. A pull and a fetch cannot know beforehand
        // what they will bring.
        bool commit;
    };
    const Case cases[] = {
        {8, "Branch “main” → ../r.git, branch “main”", true},
        {9, "../r.git, branch “main” → branch “main”", false},
        {7, "All branches of ../r.git", false},
    };
    const std::string head = f.git("w", "rev-parse HEAD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = net::plan(path(), c.op);
        ASSERT_TRUE(got) << text_of(got.error());
        EXPECT_EQ(got->second, c.text);
        const net::Expect& e = got->first;
        EXPECT_EQ(e.source, "refs/heads/main");
        // A fetch brings all branches, so it has no target, though the checked out branch is still
        // noted as its source.
        EXPECT_EQ(e.target, c.op == 7 ? "" : "refs/heads/main");
        EXPECT_EQ(e.shown, "../r.git");
        EXPECT_EQ(e.address_hash, net::address_hash("../r.git"));
        EXPECT_TRUE(e.planned);
        EXPECT_EQ(e.commit, c.commit ? std::optional(head) : std::nullopt);
        // The standing keeps HEAD's commit and branch for all three runs, so that a confirmed run
        // can tell whether the repository has moved since.
        ASSERT_TRUE(e.standing);
        EXPECT_EQ(e.standing->head, head);
        EXPECT_EQ(e.standing->branch, "main");
    }
    EXPECT_EQ(f.git("w", "for-each-ref") + f.git("r.git", "for-each-ref"), refs);
    std::ifstream kept(f.root() / "w/.git/FETCH_HEAD");
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "kept");

    f.git("w", "checkout -q --detach");
    // A detached HEAD still allows a fetch to be planned, with an empty source, while a push is
    // refused at the plan already.
    auto detached = net::plan(path(), 7);
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->second, "All branches of ../r.git");
    EXPECT_EQ(detached->first.source, "");
    auto refused = net::plan(path(), 8);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        text_of(refused.error()),
        "No branch is checked out (a detached HEAD): there is no branch to push. Check out a branch with "
        "your git tool first.");
}

TEST_F(Runs, AConfirmedRunRefusesWhatChangedSinceItsPlan) {
    const std::string planned_sentence =
        "The remote or the branch is another than when this was asked for and allowed: nothing was fetched "
        "or "
        "sent. Ask again for what you want.";
    const std::string sign_in_sentence =
        "The remote or the branch is another than when you were asked to sign in: nothing was sent. The "
        "sign-in "
        "is kept; ask again for what you want.";
    const std::string other_commits =
        "The branch has other commits than when this push was asked for and allowed: nothing was sent. Ask "
        "again "
        "for what you want.";
    f.commit("w", "new");
    auto push_plan = net::plan(path(), 8);
    auto pull_plan = net::plan(path(), 9);
    ASSERT_TRUE(push_plan && pull_plan);
    // Both plans come from the same state. Each step below changes one thing, runs against these
    // plans and then puts the change back, so the order of the steps and their resets matters.
    const net::Expect pushing = push_plan->first;
    const net::Expect pulling = pull_plan->first;
    const std::string remote_before = f.git("r.git", "for-each-ref");

    // Another commit: the push checks it, the pull finds HEAD moved.
    f.commit("w", "another");
    // The push plan pins a commit, so it answers with its own sentence; the pull plan has none and
    // is stopped by the HEAD in its standing.
    EXPECT_EQ(said(push(pushing)), other_commits);
    auto pulled = pull(pulling);
    ASSERT_TRUE(std::holds_alternative<net::Problem>(pulled));
    EXPECT_EQ(text_of(std::get<net::Problem>(pulled)), moved);
    f.git("w", "reset -q --hard HEAD~1");

    // Another branch checked out.
    f.git("w", "checkout -q -b main2");
    // Source and target are adjusted to main2, which is at the same commit. What is left to differ
    // is the branch in the standing, so the answer must be the one about the repository and not
    // the one about the remote.
    net::Expect on_main = pushing;
    on_main.source = "refs/heads/main2";
    on_main.target = "refs/heads/main2";
    EXPECT_EQ(said(push(on_main)), moved);
    f.git("w", "checkout -q main");

    // Another address for the remote, after a plan and after a sign-in question.
    f.git("", "clone -q --bare r.git r2.git");
    f.git("w", "remote set-url origin ../r2.git");
    EXPECT_EQ(said(push(pushing)), planned_sentence);
    EXPECT_EQ(said(fetch(pushing)), planned_sentence);
    net::Expect after_sign_in = pushing;
    // The same mismatch is worded differently when the expectation comes from a sign-in question
    // instead of a plan; this flag picks the sentence.
    after_sign_in.planned = false;
    EXPECT_EQ(said(push(after_sign_in)), sign_in_sentence);
    EXPECT_EQ(f.git("r.git", "for-each-ref"), remote_before);
    f.git("w", "remote set-url origin ../r.git");

    // A commit between the checks and the negotiation: nothing is sent.
    {
        // The commit is made inside the running push, after its first checks have found everything
        // as planned, so only a later comparison can notice it. The block ends the hook before the
        // last push, which would otherwise meet a late commit as well.
        const ostrel_git_test::Hooked meanwhile(repo::hooks::At::BeforePush, [&] { f.commit("w", "late"); });
        EXPECT_EQ(said(push(pushing)), other_commits);
    }
    EXPECT_EQ(f.git("r.git", "for-each-ref"), remote_before);
    f.git("w", "reset -q --hard HEAD~1");

    // Unchanged: the confirmed push goes through.
    EXPECT_EQ(said(push(pushing)), "Pushed origin/main");
    // The run notes the address it really used, which has to be the planned one.
    ASSERT_TRUE(wire_->signs.destination);
    EXPECT_EQ(wire_->signs.destination->address_hash, pushing.address_hash);
}

// The packing limit a push sets on its repository handle: libgit2's packer sees it, a value of git's own
// configuration stands, and nothing is written to the configuration.
TEST(PackingLimit, SetInMemoryWhereGitSetsNone) {
    ASSERT_TRUE(ostrel_git::init());
    struct Case {
        const char* own;  // the repository's own pack.windowMemory, or none
        std::int64_t seen;
    };
    // 64m reads as 64 * 2^20 = 67108864. The "0" shows that a value git was given counts as set
    // even when it is zero: it must not be replaced by the app's limit.
    const Case cases[] = {{nullptr, net::kWindowMemory}, {"64m", 64LL << 20}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own != nullptr ? c.own : "none");
        ostrel_git_test::GitFixture f;
        f.repo("w");
        if (c.own != nullptr) f.git("w", std::string("config pack.windowMemory ") + c.own);
        const std::filesystem::path config = f.root() / "w" / ".git" / "config";
        std::stringstream before;
        before << std::ifstream(config).rdbuf();
        git_repository* raw = nullptr;
        ASSERT_EQ(git_repository_open(&raw, (f.root() / "w").c_str()), 0);
        // The wrapper takes over the raw handle, which is why nothing here frees it by hand.
        const lib::Repository repo(raw);
        ASSERT_EQ(net::limit_packing(repo.get()), 0);
        git_config* cfg = nullptr;
        ASSERT_EQ(git_repository_config(&cfg, repo.get()), 0);
        // Starts at a value that neither of the configured cases expects, so a failed read cannot
        // pass for them.
        std::int64_t seen = -1;
        // Read through the repository's own configuration, the way libgit2's packer looks the
        // limit up.
        EXPECT_EQ(git_config_get_int64(&seen, cfg, "pack.windowMemory"), 0);
        EXPECT_EQ(seen, c.seen);
        // What is set afterwards (as a first push sets what the branch follows) goes to git's file.
        EXPECT_EQ(git_config_set_string(cfg, "http.proxy", "http://127.0.0.1:9"), 0);
        // git_repository_config hands out a reference that the caller has to release.
        git_config_free(cfg);
        std::stringstream after;
        after << std::ifstream(config).rdbuf();
        // The file may have grown by exactly the proxy's two lines. A pack.windowMemory written to
        // it would show up as a difference, and so would a proxy kept only in memory.
        EXPECT_EQ(after.str(), before.str() + "[http]\n\tproxy = http://127.0.0.1:9\n");
    }
}

}  // namespace remote_runs_test
