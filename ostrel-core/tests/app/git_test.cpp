// The core's git commands against a fake git service: every refusal with its exact text, saving first,
// what is handed to the service and in which order, and the questions the shell and the agent ask.
#include <gtest/gtest.h>

#include <memory>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"
#include "support/fake_git_host.hpp"
#include "support/host_doubles.hpp"
#include "support/refused_writes.hpp"

namespace git_test {

using ostrel_core::command::Command;
using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::secrets::Secret;
using ostrel_core::vault::Effects;
namespace git = ostrel_core::git;
using C = Command;

using ostrel_test::failures;

// Puts the core's git commands and questions to a fake service, then compares the failure texts
// that come back and the calls the service wrote to a log. Setting up opens a vault of two notes,
// moves the fake into the core's git slot and keeps a raw pointer to it, so that a test can change
// the repository, the running operation or the last report directly. Commands go through the
// core's ordinary entry point, questions straight to its query methods. The log and the repository
// last for a whole test, so a test with several steps clears or resets them in between.
class CoreGit : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"a.md", "b.md"});
        core.start_on(dir, docs);
        ASSERT_TRUE(core.vault.root);
        core.vault.watch.reset();
        auto host = std::make_unique<ostrel_test::FakeGitHost>("git", log);
        // The pointer is taken before the move, which leaves `host` empty. The core owns the fake
        // from then on, so `fake` is only good until the service in the slot is destroyed.
        fake = host.get();
        core.git = std::move(host);
        // Gives the repository a remote from the start: a sign-in or sign-out that names no host
        // falls back to this one.
        fake->repo().host = "example.org";
    }
    Effects run(const Command& c) { return core.run(c, docs); }
    // Keeps only the failure texts of a run. An empty result means that nothing was refused, not
    // that the command had no effect.
    std::vector<std::string> told(const Command& c) { return failures(run(c)); }

    Path dir;
    ostrel_test::HostLog log;
    ostrel_test::FakeGitHost* fake = nullptr;
};

TEST_F(CoreGit, AChangingOperationIsRefusedUntilTheRepositoryIsReadAndIdle) {
    git::Problem unreadable{git::Problem::Message{"the index is damaged"}};
    struct Case {
        std::string name;
        std::optional<git::State> state;  // none: no git service
        std::uint8_t doing;
        std::string reason;
    };
    // Having no service and having no repository give the same sentence. The last case has a
    // readable repository, so only the running fetch can be what refuses the command.
    const Case cases[] = {
        {"no service", std::nullopt, git::op::none, "This vault is not a git repository."},
        {"being read", git::State{git::State::Reading{}}, git::op::none,
         "The repository is still being read. Try again in a moment."},
        {"no repository", git::State{git::State::NoRepo{}}, git::op::none,
         "This vault is not a git repository."},
        {"a failed read", git::State{git::State::Failed{unreadable}}, git::op::none,
         "The repository could not be read: the index is damaged"},
        {"something under way", git::State{git::Repo{}}, git::op::fetch,
         "Something else is being done with the repository. Try again when it is finished."},
    };
    // A refusal is the command's own first sentence followed by the reason, and the reason does
    // not depend on the command. The commit has a message and the resolve has a file, so neither
    // can be refused for lacking one.
    const std::pair<Command, std::string> commands[] = {
        {C::GitCommit{"m"}, "The commit was not made."},
        {C::GitMerge{}, "Nothing was merged."},
        {C::GitResolve{Path("a.md"), false}, "The file was not marked as resolved."},
        {C::GitAbortMerge{}, "The merge could not be aborted."},
        {C::GitFetch{}, "Nothing was fetched."},
        {C::GitPush{}, "Nothing was pushed."},
        {C::GitPull{}, "Nothing was pulled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<git::Host> kept;
        // A case without a state stands for a missing service, so there is nothing to set on the
        // fake.
        if (c.state) {
            fake->now = *c.state;
            fake->busy_with = c.doing;
        } else {
            // The service is moved aside instead of destroyed, because `fake` points into it and
            // the later cases still use it.
            kept = std::move(core.git);
        }
        for (const auto& [command, title] : commands) {
            SCOPED_TRACE(title);
            // Comparing the whole list also shows that each command gives exactly one failure,
            // with no second notice beside the refusal.
            EXPECT_EQ(told(command), std::vector<std::string>{title + " " + c.reason});
        }
        if (kept) core.git = std::move(kept);
        // The log is not cleared between the cases, so this covers every command tried so far: a
        // refused one never reaches the service.
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(CoreGit, ACommitNeedsAMessageOutsideAMergeAndSavesFirst) {
    struct Case {
        std::string name;
        std::string message;
        bool merging;
        std::vector<std::string> told;
        std::vector<std::string> handed;
    };
    // Blanks matter only for deciding whether there is a message at all. One that has other
    // characters is handed over untouched, with its leading blanks and its line feed. During a
    // merge an empty message is allowed, and the logged call then ends right after the space.
    const Case cases[] = {
        {"empty",
         "",
         false,
         {"The commit was not made. A commit needs a message that says what changed."},
         {}},
        {"blanks only (Unicode too)",
         " \t\u00a0\u2003",
         false,
         {"The commit was not made. A commit needs a message that says what changed."},
         {}},
        {"empty during a merge", "", true, {}, {"git commit "}},
        {"passed on as typed", "  fix typo \n", false, {}, {"git commit   fix typo \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        fake->repo().merging = c.merging;
        // The case's name is part of the text, so each case types something new even when the case
        // before it has saved.
        core.vault.set_text(Path("a.md"), "typed " + c.name);
        EXPECT_EQ(told(C::GitCommit{c.message}), c.told);
        EXPECT_EQ(log, c.handed);
        // A commit that goes on saved the edit first; a refused one left it pending.
        EXPECT_EQ(core.vault.pending.empty(), !c.handed.empty());
    }
}

TEST_F(CoreGit, SavingFirstRefusesWhatCouldNotBeSavedBeforeWhatIsBeingTyped) {
    const std::string unsaved =
        "The commit was not made. Not everything that was typed could be saved. Save it or settle it first: "
        "a "
        "commit holds the files as they are saved.";
    const std::string typing =
        "The commit was not made. Finish what you are typing in “s/run.py” first: a commit holds the files "
        "as "
        "they are saved.";
    docs.scripts[Path("s/run.py")] = "print(1)";
    docs.scripts[Path("t.py")] = "print(2)";
    // The order of this list decides which document the refusal names: s/run.py comes first, so
    // t.py is not mentioned.
    docs.typing = {Path("s/run.py"), Path("t.py")};
    core.vault.set_text(Path("a.md"), "typed");
    {
        // Writes fail as long as this object lives. The end of the block lets them through again,
        // so the next commit can save the edit and gets as far as the documents being typed in.
        ostrel_test::RefusedWrites refused;
        // The save's own notice, the notice that no copy of the text could be kept either, then the
        // refusal.
        const std::vector<std::string> got = told(C::GitCommit{"m"});
        // The entries are read by index below, so a wrong count has to end the test here.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_TRUE(got[1].starts_with("The changes to “a.md” could not be saved anywhere.")) << got[1];
        // Both reasons to refuse hold at this point, since the two scripts are already being typed
        // in. The failed save is the one told, which fixes the order of the two checks.
        EXPECT_EQ(got[2], unsaved);
    }
    // The edit is saved now; only the first document being typed in is named, whatever the operation.
    EXPECT_EQ(told(C::GitCommit{"m"}), std::vector<std::string>{typing});
    EXPECT_EQ(told(C::GitMerge{}), std::vector<std::string>{typing});
    EXPECT_EQ(told(C::GitPull{}), std::vector<std::string>{typing});
    // Nothing has reached the service up to here, neither with the failed save nor with the
    // scripts being typed in.
    EXPECT_TRUE(log.empty());
    docs.typing.clear();
    // With nobody typing any more the same kind of command goes through. Its flag arrives at the
    // service as the word "markers" after the path.
    EXPECT_TRUE(told(C::GitResolve{Path("a.md"), true}).empty());
    EXPECT_EQ(log, std::vector<std::string>{"git resolve a.md markers"});
}

TEST_F(CoreGit, APullSavesFirstAFetchAndAPushDoNot) {
    struct Case {
        Command command;
        std::string handed;
        bool saved;
    };
    // The same text is typed for each case, so the pull, the one that saves, stands last: the two
    // before it start from an edit that is still pending and must leave it so.
    const Case cases[] = {
        {C::GitFetch{}, "git fetch", false},
        {C::GitPush{}, "git push", false},
        {C::GitPull{}, "git pull", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handed);
        log.clear();
        core.vault.set_text(Path("a.md"), "typed");
        EXPECT_TRUE(told(c.command).empty());
        EXPECT_EQ(log, std::vector<std::string>{c.handed});
        EXPECT_EQ(core.vault.pending.empty(), c.saved);
    }
    log.clear();
    (void)core.git_remote_planned(git::op::push, 7, docs);
    // A planned push reaches the service as one call with the plan's number, and no plain push is
    // logged beside it.
    EXPECT_EQ(log, std::vector<std::string>{"git remote_planned 7"});
}

TEST_F(CoreGit, ResolveNeedsAFileAndAbortPassesTheStandingItWasConfirmedFor) {
    // A resolve without a path is about the file shown. With every tab gone there is none to fall
    // back to.
    core.workspace.tabs.clear();
    EXPECT_EQ(told(C::GitResolve{std::nullopt, false}),
              std::vector<std::string>{"The file was not marked as resolved. No file is shown."});
    EXPECT_TRUE(log.empty());

    const git::Standing seen{"main", "abc", "def"};
    EXPECT_TRUE(told(C::GitAbortMerge{seen}).empty());
    // The standing is announced before the abort, so that the service can hold the merge against
    // what the user confirmed. It is withdrawn afterwards, so that it does not stay in force for a
    // later operation.
    EXPECT_EQ(log, (std::vector<std::string>{"git expecting", "git abort_merge", "git expecting nothing"}));
    ASSERT_EQ(fake->expectations.size(), 2u);
    // The log only says that something was expected; the branch and the two commits are compared
    // here.
    EXPECT_EQ(fake->expectations[0], (git::Expectation{seen}));
    log.clear();
    EXPECT_TRUE(told(C::GitAbortMerge{}).empty());
    // Without a confirmed standing nothing is announced first, but the expectation is still
    // cleared at the end.
    EXPECT_EQ(log, (std::vector<std::string>{"git abort_merge", "git expecting nothing"}));
}

TEST_F(CoreGit, TheServiceIsOutOfItsSlotWhileItWorksWithTheCore) {
    bool empty_during = false;
    // Runs while the service is at work on the outer commit and calls back into the same core, as
    // a nested command would.
    fake->during_call = [&](ostrel_core::app::Core& c) {
        empty_during = !c.git;
        // A git command that comes back meanwhile finds no service.
        EXPECT_EQ(failures(c.run(Command{C::GitFetch{}}, docs)),
                  std::vector<std::string>{"Nothing was fetched. This vault is not a git repository."});
    };
    // The refusal of the nested fetch went to the caller inside the callback. The outer commit is
    // not disturbed by it and reports no failure of its own.
    EXPECT_TRUE(told(C::GitCommit{"m"}).empty());
    EXPECT_TRUE(empty_during);
    // The service has to be put back after the call, or every later git command would find none.
    EXPECT_TRUE(core.git);
}

TEST_F(CoreGit, SignInChecksComeInTheirOrder) {
    const std::string title = "The sign-in could not be kept. ";
    const std::string no_remote =
        title + "This vault has no remote to sign in at (only https:// remotes are signed in at).";
    const std::string breaks = title + "A user name and a password have no line breaks in them.";
    const std::string no_secret = title + "A password or token is needed to sign in.";
    struct Case {
        std::string name;
        std::optional<std::string> host;
        bool remote;
        std::string user;
        std::string secret;
        std::vector<std::string> told;
        std::vector<std::string> handed;
    };
    // The host is settled first, then line breaks are looked for, then an empty secret. "u\nv"
    // with an empty secret breaks two rules and is told only about the line break. The host "h"
    // gets past the first check with no remote set, so a given host needs none. The dash in the
    // logged call stands where a vault's own sign-in has its path, and an empty user name leaves
    // two spaces after it.
    const Case cases[] = {
        {"no host and no remote", std::nullopt, false, "u", "s", {no_remote}, {}},
        {"a line feed in the user name, before the empty secret", "h", false, "u\nv", "", {breaks}, {}},
        {"a carriage return in the secret", "h", false, "u", "s\r", {breaks}, {}},
        {"an empty secret", "h", false, "u", "", {no_secret}, {}},
        {"an empty user name goes through",
         std::nullopt,
         true,
         "",
         "tok",
         {},
         {"git sign_in example.org -  tok"}},
        {"the host given wins", "other.org", true, "u", "s", {}, {"git sign_in other.org - u s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The remote is set anew for each case. In the last one it is example.org while the
        // command names other.org, and the service must be handed the latter.
        fake->repo().host = c.remote ? std::optional<std::string>("example.org") : std::nullopt;
        EXPECT_EQ(told(C::GitSignIn{c.user, Secret(c.secret), c.host}), c.told);
        EXPECT_EQ(log, c.handed);
    }
}

TEST_F(CoreGit, AVaultsOwnSignInIsRefusedWhileSomethingRunsTheHostsIsNot) {
    const Path other = folder("w");
    // The fake answers with this host when asked about the remote of that folder, which is not the
    // open vault.
    fake->hosts_at[other] = "git.example.com";
    fake->busy_with = git::op::fetch;

    // The fetch is still under way here, and a sign-in for the host alone is accepted all the
    // same. The one for a vault below is refused in the same state.
    EXPECT_TRUE(told(C::GitSignIn{"u", Secret("s"), std::nullopt}).empty());
    EXPECT_EQ(told(C::VaultSignIn{other, "u", Secret("s")}),
              std::vector<std::string>{"The sign-in could not be kept. Something else is being done with the "
                                       "repository. Try again when it is finished."});
    fake->busy_with = git::op::none;
    // Drops the call of the host's sign-in above, so that only those of the vault's sign-in are
    // compared.
    log.clear();
    EXPECT_TRUE(told(C::VaultSignIn{other, "u", Secret("s")}).empty());
    // For a vault that is not open the service is first asked for the remote's host, and the
    // sign-in is then kept under that vault's folder.
    EXPECT_EQ(log, (std::vector<std::string>{"git remote_host_at " + other.bytes(),
                                             "git sign_in git.example.com " + other.bytes() + " u s"}));
    // The open vault's own sign-in is kept under its key path, with the host of the repository read.
    log.clear();
    // No question about the remote comes first this time, as the repository already read knows its
    // host.
    EXPECT_TRUE(told(C::VaultSignIn{dir, "u", Secret("s")}).empty());
    EXPECT_EQ(log,
              (std::vector<std::string>{"git sign_in example.org " + core.vault.key().bytes() + " u s"}));
    // A vault without a remote has nothing to sign in at.
    EXPECT_EQ(
        told(C::VaultSignIn{folder("x"), "u", Secret("s")}),
        std::vector<std::string>{"The sign-in could not be kept. This vault has no remote to sign in at "
                                 "(only https:// remotes are signed in at)."});
}

TEST_F(CoreGit, SigningOut) {
    // Signing out of the host is refused while an operation runs, although signing in to it is
    // not.
    fake->busy_with = git::op::push;
    EXPECT_EQ(
        told(C::GitSignOut{}),
        std::vector<std::string>{"The sign-in could not be forgotten. Something else is being done with the "
                                 "repository. Try again when it is finished."});
    fake->busy_with = git::op::none;
    EXPECT_TRUE(told(C::GitSignOut{}).empty());
    // The log was not cleared after the refusal, so this also shows that the refused sign-out
    // handed nothing over.
    EXPECT_EQ(log, std::vector<std::string>{"git sign_out example.org -"});

    // A vault's own sign-in is forgotten only when one is recorded for it.
    log.clear();
    // Nothing is recorded for this vault yet. The command then ends without a failure and without
    // a call.
    EXPECT_TRUE(told(C::VaultSignOut{dir}).empty());
    EXPECT_TRUE(log.empty());
    // The record is stored under the vault's key, while the commands and the question below name
    // the folder as it was opened. Both must lead to the same entry.
    core.settings.vault_prefs[core.vault.key()].signin =
        ostrel_core::settings::VaultSignIn{"example.org", true};
    EXPECT_EQ(core.vault_signin(dir), (ostrel_core::settings::VaultSignIn{"example.org", true}));
    EXPECT_TRUE(told(C::VaultSignOut{dir}).empty());
    EXPECT_EQ(log, std::vector<std::string>{"git sign_out example.org " + core.vault.key().bytes()});
}

// The command names its host, so it is the missing vault and not a missing host that refuses it,
// before the service is called.
TEST(CoreGitWithoutVault, SigningOutAsksForAVaultFirst) {
    ostrel_test::FakeDocs docs;
    ostrel_test::HostLog log;
    ostrel_core::app::Core core;
    core.git = std::make_unique<ostrel_test::FakeGitHost>("git", log);
    EXPECT_EQ(failures(core.run(Command{C::GitSignOut{"example.org"}}, docs)),
              std::vector<std::string>{"The sign-in could not be forgotten. Open a vault first."});
    EXPECT_TRUE(log.empty());
}

TEST_F(CoreGit, TheChangesOfAFileOpenWhenItChangedOrHasUnsavedEdits) {
    // Only b.md is listed as changed. That a.md opens in the last case is therefore due to its
    // unsaved edit alone.
    fake->repo().changes.entries = {{Path("b.md"), 1}};
    struct Case {
        std::string name;
        std::optional<Path> path;
        bool edited;
        std::vector<std::string> told;
        bool opened;
    };
    const Case cases[] = {
        {"changed since the last commit", Path("b.md"), false, {}, true},
        {"unchanged", Path("a.md"), false, {"“a.md” has no changes since the last commit."}, false},
        {"edited but not yet saved", Path("a.md"), true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effects out;
        // Shows the note again before each case, so that a changes tab left by the case before
        // cannot pass for a newly opened one.
        core.open_into(Path("a.md"), false, docs, out);
        if (c.edited) core.vault.set_text(Path("a.md"), "typed");
        EXPECT_EQ(told(C::GitChanges{c.path}), c.told);
        const auto& tab = core.workspace.tabs.at(core.workspace.current).tab;
        EXPECT_EQ(tab.kind == ostrel_core::workspace::Tab::Changes, c.opened);
        if (c.opened) {
            EXPECT_EQ(tab.path, *c.path);
            EXPECT_EQ(core.git_file(), c.path);  // the file a git action is about
        }
        EXPECT_TRUE(core.vault.pending.empty());  // saved in any case
    }
    // Without a path the command is about the file shown, so with no tab left it asks for one to
    // be opened.
    core.workspace.tabs.clear();
    EXPECT_EQ(told(C::GitChanges{}), std::vector<std::string>{"Open a file first: its changes are shown."});
    // While the repository is being read, this command says that there is none, unlike the
    // changing operations, which ask to try again. Being listed as changed before does not help
    // b.md.
    fake->now = git::State{git::State::Reading{}};
    EXPECT_EQ(told(C::GitChanges{Path("b.md")}),
              std::vector<std::string>{"This vault is not a git repository."});
}

TEST_F(CoreGit, TheLastProblemLeavesOutSignInsAndTheOperationsThatAskForThem) {
    const git::Problem failed{git::Problem::Message{"the remote hung up"}};
    // The same kind of report as the failed pull, but asking for a sign-in: the problem itself
    // keeps it out, whatever the operation was.
    const git::Problem sign_in{git::Problem::SignIn{"example.org", false}};
    struct Case {
        std::string name;
        std::optional<git::Report> report;
        std::optional<std::pair<std::string, std::string>> problem;
    };
    // A problem is a pair of the operation's refusal sentence and the reason. Failed identify and
    // sign-in operations are left out whatever went wrong. A rejected push is an outcome and not a
    // problem, yet it is reported like one when it brings a sentence; without a sentence there is
    // nothing to show and the answer is none.
    const Case cases[] = {
        {"nothing finished", std::nullopt, std::nullopt},
        {"a failed pull", git::Report{git::op::pull, failed},
         std::pair{"Nothing was pulled.", "the remote hung up"}},
        {"a failed commit without identity",
         git::Report{git::op::commit, git::Problem{git::Problem::NoIdentity{}}},
         std::pair{"The commit was not made.",
                   "Git does not know your name and e-mail address yet: a commit says who made it."}},
        {"a sign-in asked for", git::Report{git::op::fetch, sign_in}, std::nullopt},
        {"a failed identify", git::Report{git::op::identify, failed}, std::nullopt},
        {"a failed sign-in", git::Report{git::op::sign_in, failed}, std::nullopt},
        {"a success", git::Report{git::op::commit, git::Outcome{git::Outcome::CommitMade, "Committed."}},
         std::nullopt},
        {"a rejected push",
         git::Report{git::op::push, git::Outcome{git::Outcome::PushRejected, "Pull first."}},
         std::pair{"Nothing was pushed.", "Pull first."}},
        {"a rejected push without a sentence",
         git::Report{git::op::push, git::Outcome{git::Outcome::PushRejected, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->report = c.report;
        EXPECT_EQ(core.git_problem(), c.problem);
    }
}

TEST_F(CoreGit, TheConflictsOfAMergeSplitIntoThoseTheAgentMayTouchAndTheOthers) {
    // The repository is readable but not merging, which gives no answer at all instead of an empty
    // set of conflicts.
    EXPECT_EQ(core.git_conflicts(), std::nullopt);
    git::Repo& repo = fake->repo();
    repo.merging = true;
    repo.merge_head = "def";
    repo.merged_in = "origin/main";
    repo.branch = "main";
    repo.outside = {"../x.md", "../y.md"};
    repo.changes.entries = {{Path("a.md"), 4}, {Path("b.md"), 1}, {Path("c.md"), 5}, {Path("d.md"), 4}};
    repo.agent_hidden = {Path("c.md")};
    // Of the four entries b.md is no conflict and is left out. a.md and d.md go to the agent, and
    // c.md goes to the others because it is hidden from the agent. The two paths outside the vault
    // are not named but only counted, hence the 2.
    const git::Conflicts want{"def", "origin/main", {Path("a.md"), Path("d.md")}, {Path("c.md")}, "main", 2};
    EXPECT_EQ(core.git_conflicts(), want);
}

TEST_F(CoreGit, TheAgentsQuestionsReachTheServiceAsAsked) {
    using Q = git::Query;
    const std::vector<Q> asked = {
        Q{Q::Status{"Fetched."}},         Q{Q::Stand{}},
        Q{Q::InConflict{"a.md"}},         Q{Q::Prepare{"Fix the typo"}},
        Q{Q::Diff{"HEAD~1", "a.md"}},     Q{Q::Log{10, 20, std::nullopt}},
        Q{Q::Show{std::nullopt, "b.md"}},
    };
    // The core passes on the number the service gives for a question; the fake answers 9 to each
    // of these.
    for (const Q& q : asked) EXPECT_EQ(core.git_read(q), 9u);
    // The log names only the kind of each question, so the arguments are compared here. This has
    // to come before the reset below, which destroys the fake.
    EXPECT_EQ(fake->queries, asked);
    EXPECT_EQ(log, (std::vector<std::string>{"git read status", "git read stand", "git read in_conflict",
                                             "git read prepare", "git read diff", "git read log",
                                             "git read show"}));
    core.git.reset();
    EXPECT_EQ(core.git_read(asked[0]), std::nullopt);
}

TEST_F(CoreGit, QuestionsWithoutAServiceAnswerNone) {
    core.git.reset();
    EXPECT_EQ(core.git_changes(), nullptr);
    EXPECT_EQ(core.git_doing(), git::op::none);
    EXPECT_FALSE(core.git_log_due(Path("a.md")));
    // The one question here that is answered with a failure and a sentence; the others give an
    // empty or neutral value.
    EXPECT_EQ(core.git_take_read(3), (git::ReadAnswer{git::ReadAnswer::Failure, "Git is not available."}));
    EXPECT_EQ(core.git_problem(), std::nullopt);
    EXPECT_EQ(core.git_plan(git::op::push), std::nullopt);
    EXPECT_EQ(core.git_help(), 2);
}

TEST_F(CoreGit, AHistoryIsDueWhenNoneOrAnotherIsHeldOrItIsStaleAndIdle) {
    struct Case {
        std::string name;
        std::optional<git::Log> held;
        bool due;
    };
    // The last two flags of a held history say that it is being read and that it is stale. A stale
    // one is due only while it is not being read already, so the last case does not ask a second
    // time.
    const Case cases[] = {
        {"none held", std::nullopt, true},
        {"another file's", git::Log{Path("b.md"), {}, {}, false, false, false}, true},
        {"fresh", git::Log{Path("a.md"), {}, {}, false, false, false}, false},
        {"stale", git::Log{Path("a.md"), {}, {}, false, false, true}, true},
        {"stale but being read", git::Log{Path("a.md"), {}, {}, false, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->held_log = c.held;
        EXPECT_EQ(core.git_log_due(Path("a.md")), c.due);
    }
    // Holding no history made one due above. While the repository itself is being read it is not.
    fake->now = git::State{git::State::Reading{}};
    fake->held_log.reset();
    EXPECT_FALSE(core.git_log_due(Path("a.md")));
}

TEST_F(CoreGit, TheAgentCanHelpWithGitWhenItIsReady) {
    // There is a service but no agent yet, which gives the same answer as an agent that is not set
    // up.
    EXPECT_EQ(core.git_help(), 2);
    auto agent = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
    auto* a = agent.get();
    core.agent = std::move(agent);
    struct Case {
        bool ready;
        bool set_up;
        std::uint8_t help;
    };
    // A ready agent gives 0, one that is set up but not ready gives 1, and one that is neither
    // gives 2.
    for (const Case& c : {Case{true, true, 0}, Case{false, true, 1}, Case{false, false, 2}}) {
        a->is_ready = c.ready;
        a->is_set_up = c.set_up;
        EXPECT_EQ(core.git_help(), c.help);
    }
}

TEST_F(CoreGit, AVaultsFolderSettingComesFromItsConfigItsPreferencesOrTheGlobalOne) {
    // This goes into the config of the open vault, which the core holds in memory; for the other
    // folders below it has only preferences to go by.
    core.vault.config.folder(ostrel_core::vault::ConfigFolder::Attachment) = "files";
    const Path other = folder("w");
    core.settings.vault_prefs[other].template_folder = "T";
    core.settings.template_folder = "Templates";
    core.settings.unique_folder = "inbox";
    // The number picks the kind of folder: 0 for templates, 1 for attachments, 2 for unique notes.
    // The open vault answers from its config. The vault w has its own template folder "T", which
    // wins over "Templates", but none for unique notes, so 2 falls back to "inbox". The vault x
    // has no preferences and gets the global "Templates".
    EXPECT_EQ(core.vault_folder(dir, 1), "files");
    EXPECT_EQ(core.vault_folder(other, 0), "T");
    EXPECT_EQ(core.vault_folder(other, 2), "inbox");
    EXPECT_EQ(core.vault_folder(folder("x"), 0), "Templates");
}

}  // namespace git_test
