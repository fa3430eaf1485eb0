// The road each tool call of the model takes, on the agent with the core's git double: git tools refused
// without a read repository, git questions by ticket, git changes prepared before their question (the
// commit's preview, the push's plan, the standing of a merge), withdrawn when the repository moves, and the
// edits and Python runs that are refused or asked before anything is changed. No turn runs: the calls are
// fed in as the turn's worker would send them, and their answers land in the chat's tool uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/plan/git.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_git_host.hpp"
#include "support/host_doubles.hpp"
#include "support/temp_folder.hpp"

namespace dispatch_test {

using namespace ostrel_agent;
using llm::Json;
using ostrel_core::agent::Change;
using ostrel_core::paths::Path;
namespace git = ostrel_core::git;

// The withdrawn question's answer to the model, compared word for word below, so a change to the
// agent's wording has to be made here as well.
constexpr const char* kWithdrawn =
    "Not done, and the user is not asked any more: the repository changed while they were asked (the merge "
    "is over or another one, or another commit is checked out). Look at git_status before you go on.";

// Joins a real core and agent to doubles for git and scripts that write into one shared log. A
// test feeds in a call, looks at what is pending or asked, ticks once to let the git double's
// answer reach the agent, then reads the last tool use's result or the log. The repository starts
// on branch main at abc with no merge, which the scripted git answers repeat.
struct Dispatch : ::testing::Test {
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;
    ostrel_test::HostLog log;
    // Points into the double that core.git owns, so it must not be used once a test has reset
    // core.git.
    ostrel_test::FakeGitHost* host = nullptr;
    Agent agent;
    Path folder;
    std::vector<Change> always;  // allowed always by the test, taken back after it

    void SetUp() override {
        folder = Path(top.root().string() + "/vault");
        std::filesystem::create_directories(folder.bytes());
        ostrel_test::put_file(Path(folder.bytes() + "/a.md"), "# A\nline two\n");
        auto [ok, effects] = core.vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        ASSERT_TRUE(ok);
        auto made = std::make_unique<ostrel_test::FakeGitHost>("git", log);
        // The plain pointer is taken before the move, which leaves `made` empty.
        host = made.get();
        core.git = std::move(made);
        host->repo().branch = "main";
        host->repo().head = "abc";
        core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    }
    void TearDown() override {
        // The always-allowed kinds live in the data folder all tests share.
        for (const Change kind : always) (void)agent.allowed.set_always(kind, false);
    }
    bool wrote() const {
        // Both doubles write to this log, so the prefix picks out file writes from the git lines.
        return std::ranges::any_of(log,
                                   [](const std::string& l) { return l.starts_with("script write_file"); });
    }

    // The model calls the tool, as the turn's worker sends it up.
    void call(std::string name, Json args = Json::object()) {
        // The call is handled before this returns: a refusal can be read at once, while a tool
        // that has to wait leaves agent.pending set and its result empty.
        agent.take_up(turn::Up{turn::Up::Call{std::move(name), std::move(args)}}, core, {}, docs);
    }
    // One tick of the core: the git service first, then the agent.
    ostrel_core::effects::Effects tick() {
        ostrel_core::effects::Effects out;
        // With git pumped first, an answer it takes in reaches the agent in the same tick, so one
        // tick is enough for the tests. The host is lent because it needs the core it belongs to
        // as an argument.
        core.lend(&ostrel_core::app::Core::git, [&](git::Host& h) { h.pump(core, {}, docs, out); });
        agent.pump(core, {}, docs, out);
        return out;
    }
    // The last tool use's result: an answer, an error, or none yet.
    std::optional<std::expected<std::string, std::string>> result() const {
        // The search ends at the newest tool use even if it has no result yet, so an older call's
        // answer is never taken for the current one. None therefore means either no tool use or
        // one still waiting.
        for (auto i = agent.session.items.rbegin(); i != agent.session.items.rend(); ++i)
            if (const auto* use = std::get_if<ToolUse>(&*i)) return use->result;
        return std::nullopt;
    }
    // The last tool use's answer, marked "<answer> " when it is no error.
    std::string error() const {
        // The three outcomes stay apart in one string: "<no result>" while waiting, the bare text
        // for an error, and "<answer> " before a success. A success with the same words as an
        // expected error thus still fails the comparison.
        auto got = result();
        if (!got) return "<no result>";
        return *got ? "<answer> " + **got : got->error();
    }
    template <class T>
    const T* waiting() const {
        // Null means that nothing is pending or that something of another kind is, so a null here
        // alone does not show that the call is over.
        return agent.pending ? agent.pending->get<T>() : nullptr;
    }
    // Allows kinds of change for the session (`always`: always, in the data folder's file).
    void allow(std::vector<Change> kinds, bool for_good = false) {
        agent.allowed.follow(folder);
        for (const Change kind : kinds) {
            if (!for_good) {
                agent.allowed.session.push_back(kind);
                continue;
            }
            // A failed ASSERT leaves only this helper, not the test that called it. The kind is
            // noted for TearDown after it was set, so only kinds that were really stored are taken
            // back.
            ASSERT_TRUE(agent.allowed.set_always(kind, true));
            always.push_back(kind);
        }
    }
};

// Reading and changing tools together, since the state of the repository has to be checked before
// either sort.
const char* const kGitTools[] = {"git_status",  "git_diff",        "git_log",   "git_show", "git_commit",
                                 "git_resolve", "git_abort_merge", "git_fetch", "git_pull", "git_push"};

// Each state that offers no read repository is tried with every git tool. The case without a
// service must stay last: resetting core.git destroys the double that `host` points to, and the
// loop has to end before touching it again.
TEST_F(Dispatch, GitToolsNeedARepositoryThatIsRead) {
    struct Case {
        const char* what;
        std::optional<git::State> state;  // none: no git service
        std::string error;
    };
    const Case cases[] = {
        {"no repository", git::State{git::State::NoRepo{}}, "This vault is not a git repository."},
        {"still reading", git::State{git::State::Reading{}},
         "The repository is still being read. Ask again in a moment."},
        {"failed reading", git::State{git::State::Failed{git::Problem{git::Problem::Message{"bad index"}}}},
         "The repository could not be read: bad index"},
        {"no git service", std::nullopt, "This vault is not a git repository."},
    };
    for (const Case& c : cases) {
        if (c.state)
            host->now = *c.state;
        else
            core.git.reset();
        for (const char* name : kGitTools) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            // Both arguments go to every tool, so that a refusal cannot come from a missing path
            // or message instead of the repository's state.
            call(name, Json{{"path", "a.md"}, {"message", "m"}});
            EXPECT_EQ(error(), c.error);
            EXPECT_FALSE(agent.pending);
            EXPECT_FALSE(agent.session.asking);
        }
        // The checks below read the double, which is gone after the last case.
        if (!core.git) break;
        // The log and the queries are not cleared between cases, so these checks cover all calls
        // made so far.
        EXPECT_TRUE(host->queries.empty());
        EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                                 [](const std::string& l) { return l.starts_with("git plan"); }));
    }
}

// A reading tool sends its query at once but gets its result only when a tick brings the answer.
// Wrong arguments, unknown tools and a refused read are settled within the call and leave nothing
// to wait for.
TEST_F(Dispatch, GitQuestionsWaitForTheirTicketAndStatusCarriesTheLastOutcome) {
    host->finish(git::op::commit, git::Outcome::committed("abc1234", std::nullopt));
    // The expected query is built with the same function that words the outcome, so this checks
    // that the last outcome is handed to the status query, not how it is phrased.
    const git::Query status{git::Query::Status{tools::git_outcome(*core.git_outcome()).text}};
    host->scripts = {{status, {git::ReadAnswer::Answer, "On branch main"}, 1}};
    call("git_status");
    ASSERT_NE(waiting<pending::GitReading>(), nullptr);
    EXPECT_EQ(host->queries, std::vector<git::Query>{status});
    EXPECT_FALSE(result());
    tick();
    EXPECT_EQ(error(), "<answer> On branch main");
    EXPECT_FALSE(agent.pending);

    call("git_log", Json{{"limit", "many"}});  // a wrong argument asks git nothing
    EXPECT_NE(error().find("limit"), std::string::npos) << error();
    // Still the one status query from above.
    EXPECT_EQ(host->queries.size(), 1u);
    call("git_blame");
    EXPECT_EQ(error(), "There is no tool “git_blame”.");
    // The state still says that the repository is read, yet a refused read gives the model the
    // same text as a vault without one.
    host->refuse_reads = true;
    call("git_diff", Json{{"path", "a.md"}});
    EXPECT_EQ(error(), "This vault is not a git repository.");
}

// The preview's first line holds the count of files and, optionally, a 1 for a merge; then come
// branch, HEAD, merge head and the message. "3 1" gives the merge sentence with 3 files, and a
// lone "3" reads like "3 0". Every case has f00d as the merge head, so the first line's mark alone
// picks the sentence.
TEST_F(Dispatch, ACommitIsPutWithThePreviewsMessageAndCount) {
    struct Case {
        const char* first_line;
        std::string sentence;
    };
    const Case cases[] = {
        {"3 1", "It concludes the merge, with 3 changed files as of now."},
        {"3 0", "3 changed files as of now are committed."},
        {"3", "3 changed files as of now are committed."},
        {"1 1", "It concludes the merge, with 1 changed file as of now."},
        {"1", "1 changed file as of now is committed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        // The query holds the message without its outer blanks: "  fix typo \n" from the call has
        // to arrive as "fix typo" to meet this script.
        host->scripts = {{git::Query{git::Query::Prepare{"fix typo"}},
                          {git::ReadAnswer::Answer,
                           std::string(c.first_line) + "\nmain\nabc\nf00d\nFix a typo\n\nIn a.md.\n"},
                          1}};
        call("git_commit", Json{{"message", "  fix typo \n"}});
        ASSERT_NE(waiting<pending::GitPreparing>(), nullptr);
        // The question waits for the preview, because its text and count come from there.
        EXPECT_FALSE(agent.session.asking);
        tick();
        ASSERT_TRUE(agent.session.asking);
        EXPECT_EQ(agent.session.asking->title, "Commit all changes of the vault");
        // The message loses its last line break in the question, while the change kept for the
        // commit, checked below, still has it.
        EXPECT_EQ(agent.session.asking->text, "Fix a typo\n\nIn a.md.\n\n" + c.sentence);
        EXPECT_EQ(agent.session.asking->kinds, std::vector<Change>{Change::Git});
        // A local change has 3 here, a remote one 2, and the abort of a merge, which has no kind
        // to allow, 1.
        EXPECT_EQ(agent.session.asking->top, 3);
        const auto* asked = waiting<pending::GitAsked>();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->change, tools::GitChange{tools::GitChange::Commit{"Fix a typo\n\nIn a.md.\n"}});
        // Two standings are kept. This one comes from the preview's second to fourth lines; `seen`
        // comes from the state the git service has read, which knows of no merge here, so its
        // merge head is empty.
        EXPECT_EQ(asked->standing, (git::Standing{"main", "abc", "f00d"}));
        EXPECT_EQ(asked->seen, (git::Standing{"main", "abc", std::nullopt}));
        EXPECT_EQ(asked->plan, std::nullopt);
        EXPECT_FALSE(result());
        // Ends the open question, so that the next case's call starts with nothing pending.
        agent.answer_tool(tools::Answer::failure("next"));
    }
    // Every question ended without a yes, so no commit may have reached git.
    EXPECT_EQ(std::count(log.begin(), log.end(), "git commit fix typo"), 0);
}

// A remote change is prepared by having git make a plan, and the question shows the plan's text
// followed by a sentence for the tool. Only a push with an upstream adds a count: 2 commits ahead
// of origin/main give "About 2 commits are sent". Fetch and pull have the same upstream here and
// show none.
TEST_F(Dispatch, RemoteChangesShowTheirPlanAndAPushCountsWhatIsSent) {
    struct Case {
        const char* name;
        bool upstream;
        std::string text;
    };
    const Case cases[] = {
        {"git_push", true,
         "plan\nAbout 2 commits are sent, as of the last fetch.\n\nYour commits are sent to the remote, "
         "where "
         "others can see them."},
        {"git_push", false, "plan\n\nYour commits are sent to the remote, where others can see them."},
        {"git_fetch", true, "plan\n\nNothing in the vault is changed."},
        {"git_pull", true, "plan\n\nFiles of the vault are changed to what the merge makes of them."},
    };
    host->plan_ticket = 9;  // the double answers ticket 9 with "answer"
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.upstream ? " with an upstream" : ""));
        host->repo().upstream = c.upstream ? std::optional(git::Upstream{"origin/main", 2, 0}) : std::nullopt;
        host->scripts.clear();
        call(c.name);
        ASSERT_NE(waiting<pending::GitPreparing>(), nullptr);
        tick();
        ASSERT_TRUE(agent.session.asking);
        std::string want = c.text;
        // The table's texts begin with the placeholder "plan", four characters long; the double's
        // real text "answer" takes its place.
        want.replace(0, 4, "answer");
        EXPECT_EQ(agent.session.asking->text, want);
        EXPECT_EQ(agent.session.asking->kinds, std::vector<Change>{Change::GitRemote});
        EXPECT_EQ(agent.session.asking->top, 2);
        const auto* asked = waiting<pending::GitAsked>();
        ASSERT_NE(asked, nullptr);
        // The reverse of a commit's question: the plan's ticket is kept and no standing.
        EXPECT_EQ(asked->plan, 9u);
        EXPECT_EQ(asked->standing, std::nullopt);
        // Moving HEAD does not withdraw a remote question.
        host->repo().head = "def";
        tick();
        EXPECT_NE(waiting<pending::GitAsked>(), nullptr);
        EXPECT_FALSE(result());
        // Puts HEAD back, so that each case starts from the same repository.
        host->repo().head = "abc";
        agent.answer_tool(tools::Answer::failure("next"));
    }
}

// A session permission for the kind removes the question, but not the same steps for both kinds:
// the commit starts within the call, while the push first needs its plan.
TEST_F(Dispatch, AllowedChangesRunWithoutAQuestion) {
    allow({Change::Git, Change::GitRemote});
    host->starts = true;
    call("git_commit", Json{{"message", "fix"}});
    EXPECT_NE(waiting<pending::GitRunning>(), nullptr) << error();
    EXPECT_TRUE(std::ranges::find(log, "git commit fix") != log.end()) << testing::PrintToString(log);
    // The preview serves the question alone, so an allowed commit does not ask for one.
    EXPECT_TRUE(host->queries.empty());
    // The running commit ends when the service reports its outcome, and the next tick turns that
    // into the tool's answer.
    host->finish(git::op::commit, git::Outcome::committed("abc1234", std::nullopt));
    tick();
    EXPECT_EQ(error(), "<answer> " + tools::git_outcome(*core.git_outcome()).text);
    // A remote change still has its plan made first, then runs it without a question.
    host->plan_ticket = 9;
    call("git_push");
    ASSERT_NE(waiting<pending::GitPreparing>(), nullptr);
    tick();
    EXPECT_FALSE(agent.session.asking);
    // The plan is run by the ticket it was made under.
    EXPECT_TRUE(std::ranges::find(log, "git remote_planned 9") != log.end()) << testing::PrintToString(log);
}

// The merge is checked twice: in the state already read, before any query, and again in git's
// fresh answer, because the merge can end in between.
TEST_F(Dispatch, SettlingAMergeNeedsOneInProgress) {
    // Before git is asked anything.
    for (const char* name : {"git_resolve", "git_abort_merge"}) {
        SCOPED_TRACE(name);
        call(name, Json{{"path", "a.md"}});
        EXPECT_EQ(error(), "No merge is in progress.");
    }
    EXPECT_TRUE(host->queries.empty());
    // A merge that ends while the standing is asked for.
    host->conflicted("f00d", {Path("a.md")});
    // Branch and HEAD without a third line mean that no merge is left, although the read state
    // still shows one. This answer decides, and no question is put.
    host->scripts = {{git::Query{git::Query::Stand{}}, {git::ReadAnswer::Answer, "main\nabc\n"}, 1}};
    call("git_abort_merge");
    ASSERT_NE(waiting<pending::GitPreparing>(), nullptr);
    tick();
    EXPECT_EQ(error(), "No merge is in progress.");
    EXPECT_FALSE(agent.session.asking);
    // One still in progress: the abort is asked, yes or no only, with nothing it could allow.
    host->scripts = {{git::Query{git::Query::Stand{}}, {git::ReadAnswer::Answer, "main\nabc\nf00d\n"}, 1}};
    call("git_abort_merge");
    tick();
    ASSERT_TRUE(agent.session.asking);
    EXPECT_EQ(agent.session.asking->title, "Abort the merge");
    EXPECT_EQ(agent.session.asking->top, 1);
    EXPECT_TRUE(agent.session.asking->kinds.empty());
    ASSERT_NE(waiting<pending::GitAsked>(), nullptr);
    EXPECT_EQ(waiting<pending::GitAsked>()->standing, (git::Standing{"main", "abc", "f00d"}));
}

// While a commit's question is open, each tick compares the repository with what it was when the
// question was prepared. A change of HEAD, branch or merge head ends the question with an error,
// so that a late yes cannot commit something else than what was shown.
TEST_F(Dispatch, AGitQuestionIsWithdrawnWhenTheRepositoryMoves) {
    struct Case {
        const char* what;
        std::function<void(git::Repo&)> move;
        bool withdrawn;
    };
    const Case cases[] = {
        {"nothing moved", [](git::Repo&) {}, false},
        {"another commit checked out", [](git::Repo& r) { r.head = "def"; }, true},
        {"another branch", [](git::Repo& r) { r.branch = "topic"; }, true},
        {"HEAD detached", [](git::Repo& r) { r.branch.reset(); }, true},
        {"a merge began", [](git::Repo& r) { r.merge_head = "f00d"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The move of the case before must not carry over, so the repository is built anew.
        host->repo() = git::Repo{};
        host->repo().branch = "main";
        host->repo().head = "abc";
        host->scripts = {{git::Query{git::Query::Prepare{"fix"}},
                          {git::ReadAnswer::Answer, "1 0\nmain\nabc\n\nfix\n"},
                          1}};
        call("git_commit", Json{{"message", "fix"}});
        tick();
        ASSERT_TRUE(agent.session.asking);
        c.move(host->repo());
        tick();
        if (c.withdrawn) {
            EXPECT_EQ(error(), kWithdrawn);
            EXPECT_FALSE(agent.session.asking);
            EXPECT_FALSE(agent.pending);
        } else {
            EXPECT_FALSE(result());
            EXPECT_NE(waiting<pending::GitAsked>(), nullptr);
            agent.answer_tool(tools::Answer::failure("next"));
        }
    }
    // The repository gone from the git service withdraws it too.
    host->repo() = git::Repo{};
    host->scripts = {
        {git::Query{git::Query::Prepare{"fix"}}, {git::ReadAnswer::Answer, "1 0\n\n\n\nfix\n"}, 1}};
    call("git_commit", Json{{"message", "fix"}});
    tick();
    ASSERT_TRUE(agent.session.asking);
    // Without a read repository there is nothing to compare the question with, so it ends the same
    // way.
    host->now = git::State{git::State::Reading{}};
    tick();
    EXPECT_EQ(error(), kWithdrawn);
}

// A commit takes the files from disk, so a document still being typed in stops it before the
// preview is asked for, and the error names that document.
TEST_F(Dispatch, ACommitThatCannotSaveFirstTellsTheModelWhy) {
    docs.put_script(Path("s.py"), "x = 1\n");
    docs.typing.insert(Path("s.py"));
    call("git_commit", Json{{"message", "fix"}});
    EXPECT_EQ(
        error(),
        "The commit was not made. Finish what you are typing in “s.py” first: a commit holds the files as "
        "they are saved.");
    EXPECT_TRUE(host->queries.empty());
    EXPECT_FALSE(agent.pending);
}

// Permission to edit does not reach a file that agent_hidden lists: both the edit and the resolve
// of a.md are refused without a query or a question. Other files are held back only until git has
// said whether they are in conflict.
TEST_F(Dispatch, AFileOnlyTheUserSettlesIsRefusedEvenWhenEditsAreAllowed) {
    host->conflicted("f00d", {Path("a.md"), Path("b.md")});
    host->repo().agent_hidden = {Path("a.md")};
    // Allowed for good, the strongest permission there is here, so the refusal cannot come from a
    // missing one.
    allow({Change::Edit, Change::Git}, true);
    call("edit", Json{{"path", "a.md"}, {"old", "line two"}, {"new", "line 2"}});
    EXPECT_EQ(error(), tools::yours(Path("a.md")));
    call("git_resolve", Json{{"path", "a.md"}});
    EXPECT_EQ(error(), tools::yours(Path("a.md")));
    EXPECT_TRUE(host->queries.empty());
    EXPECT_FALSE(agent.session.asking);
    EXPECT_FALSE(wrote());
    // A file the agent may edit waits for git's answer on it, taken in at the next pump.
    host->scripts = {{git::Query{git::Query::InConflict{"c.md"}}, {git::ReadAnswer::Answer, ""}, 1}};
    // Without an old text the edit creates the file.
    call("edit", Json{{"path", "c.md"}, {"new", "C\n"}});
    ASSERT_NE(waiting<pending::EditChecking>(), nullptr) << error();
    EXPECT_FALSE(wrote());
    tick();
    EXPECT_EQ(error(), "<answer> Created “c.md”.\n");
    // The log line holds the path, the new text and, after "before", what the write expects to
    // replace; "-" stands for a file that did not exist.
    EXPECT_EQ(log.back(), "script write_file c.md C\n before -");
}

// AGENTS.md is an exception to allowed edits and is asked about each time it is edited here, while
// a.md is written straight away.
TEST_F(Dispatch, TheAgentsOwnInstructionsAreAskedEvenWhenEditsAreAllowed) {
    // With no git service there is no conflict to ask about, so edits are settled within the call
    // and the test needs no tick. `host` is invalid from here on.
    core.git.reset();
    allow({Change::Edit}, true);
    call("edit", Json{{"path", "AGENTS.md"}, {"new", "Be brief.\n"}});
    ASSERT_TRUE(agent.session.asking) << error();
    EXPECT_NE(waiting<pending::EditAsked>(), nullptr);
    EXPECT_EQ(agent.session.asking->title, "Create “AGENTS.md”");
    EXPECT_FALSE(wrote());
    // An ordinary note is written at once.
    agent.answer_tool(tools::Answer::failure("next"));
    call("edit", Json{{"path", "a.md"}, {"old", "line two"}, {"new", "line 2"}});
    EXPECT_EQ(error(), "<answer> Edited “a.md”.\n");
    EXPECT_EQ(log.back(), "script write_file a.md # A\nline 2\n before # A\nline two\n");
}

// A missing, blank, non-text or null code gets one and the same error, before anything is
// classified or run.
TEST_F(Dispatch, PythonCodeMustBeGiven) {
    const Json cases[] = {Json::object(), Json{{"code", "  \n\t"}}, Json{{"code", 5}},
                          Json{{"code", Json()}}};
    for (const Json& args : cases) {
        SCOPED_TRACE(args.dump());
        call("run_python", args);
        EXPECT_EQ(error(), "The argument “code” is missing.");
        EXPECT_FALSE(agent.pending);
    }
    // With every Python kind allowed the code is not classified first.
    allow({Change::PythonNotes, Change::PythonFiles, Change::PythonScripts, Change::PythonMove,
           Change::PythonDelete});
    call("run_python", Json{{"code", "print(1)"}});
    EXPECT_EQ(waiting<pending::Classifying>(), nullptr);
}

}  // namespace dispatch_test
