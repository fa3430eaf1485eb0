// The agent's questions about changes and what it does with the user's decisions: the answer levels, the
// Python run's consent and questions, the run's end, starting runs, the classifier's answer, and carrying
// out git changes against a git service whose operation numbers move. The script host here is the core's
// logging double; the real host and its runner are tried in the shell's tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_git_host.hpp"
#include "support/host_doubles.hpp"
#include "support/temp_folder.hpp"

namespace consent_test {

using namespace ostrel_agent;
using ostrel_core::agent::Change;
using ostrel_core::paths::Path;
using ostrel_core::script::Ask;
using ostrel_core::script::RunView;
namespace op = ostrel_core::git::op;

// Each test puts the agent into a state by hand, through agent.pending, the session's question and
// the host's views, then calls one step such as decide, watch or run_git and looks at the log, the
// pending step and the answer of the newest tool use. gtest builds a new fixture for each test but
// not for each case of a table, so the loops below must reset whatever an earlier case could leave
// behind.
struct Consent : ::testing::Test {
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;
    ostrel_test::HostLog log;
    // Not owned: it points at the host that core.scripts holds, and dangles once core.scripts is
    // reset.
    ostrel_test::ScriptHostDouble* scripts = nullptr;
    Agent agent;
    ostrel_core::effects::Effects out;

    void SetUp() override {
        const Path folder(top.root().string() + "/vault");
        std::filesystem::create_directories(folder.bytes());
        ostrel_test::put_file(Path(folder.bytes() + "/a.md"), "# A\n");
        auto [ok, effects] = core.vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        ASSERT_TRUE(ok);
        auto host = std::make_unique<ostrel_test::ScriptHostDouble>(log);
        // The pointer is taken before the move, because `host` is empty afterwards.
        scripts = host.get();
        core.scripts = std::move(host);
        agent.allowed.follow(folder);
    }
    void TearDown() override {
        // The always-allowed kinds live in the data folder all tests share.
        for (std::size_t i = 0; i < ostrel_core::agent::kChanges; ++i)
            (void)agent.allowed.set_always(static_cast<Change>(i), false);
    }
    // The fake is made on first use and not in SetUp, so a test that never calls this runs without
    // a git service. After core.git.reset() the next call gives a fresh fake with none of the
    // earlier settings. The cast holds only as long as nothing but a FakeGitHost is put into
    // core.git.
    ostrel_test::FakeGitHost& git() {
        if (!core.git) core.git = std::make_unique<ostrel_test::FakeGitHost>("git", log);
        return static_cast<ostrel_test::FakeGitHost&>(*core.git);
    }
    // A tool call of the model waiting for its answer.
    void called(std::string name) {
        agent.session.items.push_back(Item{ToolUse{std::move(name), llm::Json::object(), std::nullopt}});
    }
    // Searches from the newest item, because tables add one tool use per case and the older,
    // answered ones stay in the list. The outer optional is empty while the call still waits (or
    // when there is no tool use); the inner expected tells an answer from an error.
    std::optional<std::expected<std::string, std::string>> result() const {
        for (auto it = agent.session.items.rbegin(); it != agent.session.items.rend(); ++it)
            if (const auto* use = std::get_if<ToolUse>(&*it)) return use->result;
        return std::nullopt;
    }
    bool logged(std::string_view line) const { return std::ranges::find(log, line) != log.end(); }
    // The pending step and the host's view must carry the same path, since watch looks the run up
    // by it. A test may change the view later to move the run on.
    void running(RunView view) {
        agent.pending = Pending{pending::PythonRunning{Path(".agent/python-1.py"), "print(1)"}};
        scripts->views[Path(".agent/python-1.py")] = std::move(view);
    }
};

// Level 0 refuses, 1 allows once, 2 for the session and 3 always. Whatever the level, the question
// is gone afterwards; what differs is which list remembers the kinds and whether the run starts.
TEST_F(Consent, EachLevelAllowsWhatTheQuestionOffers) {
    struct Case {
        const char* name;
        std::vector<Change> kinds;
        // `offers` is the highest level the question puts before the user; `level` is the one
        // handed to decide.
        std::uint8_t offers, level;
        std::vector<Change> session, always;
        bool refused;
    };
    // The level given is capped by what was offered: 3 where only 1 is offered acts as "once", so
    // the run starts and neither list grows. For GitRemote, level 3 ends in the session's list and
    // not in the lasting one. With no kinds there is nothing to remember, but the run still
    // starts.
    const Case cases[] = {
        {"no", {Change::PythonNotes}, 3, 0, {}, {}, true},
        {"once", {Change::PythonNotes}, 3, 1, {}, {}, false},
        {"session", {Change::PythonNotes}, 3, 2, {Change::PythonNotes}, {}, false},
        {"always", {Change::PythonNotes}, 3, 3, {}, {Change::PythonNotes}, false},
        {"always where once is offered", {Change::PythonNotes}, 1, 3, {}, {}, false},
        {"remote git only for the session", {Change::GitRemote}, 3, 3, {Change::GitRemote}, {}, false},
        {"no kinds allow nothing", {}, 3, 3, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand between cases because the always-allowed kinds outlive a case: the
        // PythonNotes kept by "always" would otherwise still be in allowed.always when the next
        // case expects it empty.
        TearDown();
        agent.allowed.session.clear();
        // Restarts the numbering, so that each case can expect the path .agent/python-1.py.
        agent.python_runs = 0;
        log.clear();
        called("run_python");
        agent.session.asking = asking_of(c.kinds, "Run", "print(1)", c.offers);
        // The kinds asked for travel with the pending step, and the run gets them even at level 1,
        // where nothing is remembered: Ask::Notes shows up as "kinds 0" in the log line expected
        // below.
        agent.pending = Pending{pending::PythonAsked{"print(1)", {Ask::Notes}}};
        agent.decide(core, c.level, docs, out);
        EXPECT_FALSE(agent.session.asking);
        EXPECT_EQ(agent.allowed.session, c.session);
        EXPECT_EQ(agent.allowed.always, c.always);
        if (c.refused) {
            // The extra parentheses are needed: without them the preprocessor would split the
            // macro's argument at the comma between the template arguments.
            EXPECT_EQ(result(),
                      (std::expected<std::string, std::string>(std::unexpected(std::string(REFUSED)))));
            EXPECT_FALSE(agent.pending);
            EXPECT_TRUE(
                std::ranges::none_of(log, [](const std::string& l) { return l.starts_with("script run"); }));
        } else {
            EXPECT_TRUE(logged("script run_code .agent/python-1.py kinds 0 print(1)"))
                << testing::PrintToString(log);
            EXPECT_TRUE(agent.pending && agent.pending->is<pending::PythonRunning>());
        }
        // A second decision finds no question and changes nothing.
        const auto pending_before = agent.pending.has_value();
        agent.decide(core, 3, docs, out);
        EXPECT_EQ(agent.pending.has_value(), pending_before);
        EXPECT_EQ(agent.allowed.session, c.session);
    }
}

TEST_F(Consent, ARefusedGitChangeDropsItsRemotePlan) {
    called("git_push");
    agent.session.asking = asking_of({Change::GitRemote}, "Push", "", 2);
    agent.pending = Pending{pending::GitAsked{7, tools::GitChange{tools::GitChange::Push{}}, {}, {}}};
    agent.decide(core, 0, docs, out);
    // The 7 is the ticket that GitAsked holds for the prepared push. Refusing has to do two
    // things: answer the model's call and queue that ticket, so the plan is let go although it was
    // never used.
    EXPECT_EQ(agent.drop_reads, std::vector<std::uint64_t>{7});
    EXPECT_EQ(result(), (std::expected<std::string, std::string>(std::unexpected(std::string(REFUSED)))));
}

// The grant and the pending step are handled apart. Level 2 records Change::Git for the session
// and closes the question, but GitReading waits for ticket 9 and not for the user, so it must stay
// in place for that answer to find.
TEST_F(Consent, ADecisionWhileWaitingForAnOutsideAnswerLeavesTheCall) {
    agent.session.asking = asking_of({Change::Git}, "Commit", "", 3);
    agent.pending = Pending{pending::GitReading{9}};
    agent.decide(core, 2, docs, out);
    EXPECT_TRUE(agent.pending && agent.pending->is<pending::GitReading>());
    EXPECT_EQ(agent.allowed.session, std::vector<Change>{Change::Git});
    EXPECT_FALSE(agent.session.asking);
}

TEST_F(Consent, TheRunsChangeGetsTheAnswerOfTheLevel) {
    const std::pair<std::uint8_t, const char*> levels[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "2"}};
    // The script host knows three choices, the agent four levels. Levels 2 and 3 both reach the
    // host as 2; remembering a kind beyond the session is the agent's matter, not the run's.
    for (const auto& [level, choice] : levels) {
        SCOPED_TRACE(level);
        log.clear();
        running(RunView{RunView::Is::Consent, "Change “a.md”?", Ask::Notes, {}, {}, {}});
        agent.watch(core);
        ASSERT_TRUE(agent.session.asking);
        EXPECT_EQ(agent.session.asking->title, "Change “a.md”?");
        EXPECT_EQ(agent.session.asking->kinds, std::vector<Change>{Change::PythonNotes});
        // The run's view carries only the question, so the text shown with it is the code kept in
        // the pending step.
        EXPECT_EQ(agent.session.asking->text, "print(1)");
        // The host serves (or fails) the call, and the run goes on.
        scripts->views[Path(".agent/python-1.py")].is = RunView::Is::Running;
        agent.decide(core, level, docs, out);
        EXPECT_TRUE(logged(std::string("script decide .agent/python-1.py ") + choice));
        EXPECT_TRUE(agent.pending && agent.pending->is<pending::PythonRunning>());
        EXPECT_FALSE(agent.session.asking);
    }
}

// How an ended run is told in the chat and kept for asking again: one that could change the vault and
// ended in an error may have changed it part way (not known); one allowed no change changed nothing.
TEST_F(Consent, AnEndedRunIsToldByWhatItCouldChange) {
    struct Case {
        const char* name;
        // `may_change` is set directly on the pending run, as if changes had been allowed before
        // it started; `allowed_at_a_call` instead allows one through decide while the run is
        // going. Both must lead to the same outcome.
        bool may_change;
        bool allowed_at_a_call;
        RunView::Is is;
        Outcome outcome;
        bool carried;
    };
    // A failure alone does not settle the outcome. With a change allowed it is NotKnown, without
    // one NotDone; a finished run is Done either way. The third case starts with may_change false,
    // and the decision at level 1 alone moves it from NotDone to NotKnown.
    const Case cases[] = {
        {"finished, allowed to change", true, false, RunView::Is::Finished, Outcome::Done, true},
        {"failed, allowed to change", true, false, RunView::Is::Failed, Outcome::NotKnown, true},
        {"failed after a change allowed at its call", false, true, RunView::Is::Failed, Outcome::NotKnown,
         true},
        {"failed, allowed no change", false, false, RunView::Is::Failed, Outcome::NotDone, false},
        {"finished, allowed no change", false, false, RunView::Is::Finished, Outcome::Done, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that back() below is the tool use of this case.
        agent.session.items.clear();
        called("run_python");
        // True in each case, so the false `carried` of the last two comes from the run having been
        // allowed no change.
        agent.session.carrying = true;
        running(RunView{RunView::Is::Consent, "Change “a.md”?", Ask::Notes, {}, {}, {}});
        agent.pending->get<pending::PythonRunning>()->may_change = c.may_change;
        // Puts the run's question, without which the decision on the next line would find nothing
        // to decide. Where no decision follows, the question is still open when the run ends, and
        // the end must be handled all the same.
        agent.watch(core);
        if (c.allowed_at_a_call) agent.decide(core, 1, docs, out);
        scripts->views[Path(".agent/python-1.py")] = RunView{c.is, {}, std::nullopt, {}, "Boom", "out"};
        agent.watch(core);
        ASSERT_FALSE(agent.pending);
        const auto& use = std::get<ToolUse>(agent.session.items.back());
        EXPECT_EQ(use.outcome, c.outcome);
        EXPECT_EQ(use.carried, c.carried);
    }
}

TEST_F(Consent, TheRunsQuestionIsShownAsTheCodesAndItsReplyGoesToTheRun) {
    RunView asking{RunView::Is::Asking, {}, {}, {"Name?", {}, "Ann"}, {}, {}};
    running(asking);
    agent.watch(core);
    ASSERT_TRUE(agent.session.question);
    EXPECT_TRUE(agent.session.question->from_code);
    EXPECT_EQ(agent.session.question->prompt, "Name?");
    EXPECT_EQ(agent.session.question->default_text, "Ann");
    // watch is called over and over while a run waits, so it has to notice that the question it
    // finds is the one already shown. The counter proves that the second call left the session
    // alone.
    const std::uint64_t changes = agent.session.changes;
    agent.watch(core);  // the same question: nothing changes
    EXPECT_EQ(agent.session.changes, changes);
    // The view is moved on by hand, as a real host would do once it has the reply.
    scripts->views[Path(".agent/python-1.py")].is = RunView::Is::Running;
    agent.answer(core, "Bea", docs, out);
    EXPECT_TRUE(logged("script answer .agent/python-1.py Bea"));
    EXPECT_FALSE(agent.session.question);
    // A reply without a question is dropped.
    log.clear();
    agent.answer(core, "Cy", docs, out);
    EXPECT_TRUE(log.empty());
}

TEST_F(Consent, AnEndedRunTellsTheModelWhatItPrinted) {
    struct Case {
        const char* name;
        RunView::Is is;
        std::string output, why;
        bool error;
        std::string text;
    };
    // The answer is the output, then a blank line and the reason, with one newline at the end:
    // "hi\n" and "the runner was lost\n\n" give "hi\n\nthe runner was lost\n". Without a reason
    // the output stands alone. Output made only of white space counts as nothing printed, and the
    // model is told so in words. A stopped run is an error, even though what it printed is passed
    // on.
    const Case cases[] = {
        {"printed", RunView::Is::Finished, "hi\n", "", false, "hi\n"},
        {"printed nothing", RunView::Is::Finished, " \n", "", false,
         "(The code ran, and printed nothing.)\n"},
        {"failed", RunView::Is::Failed, "hi\n", "the runner was lost\n\n", true,
         "hi\n\nthe runner was lost\n"},
        {"failed in the script", RunView::Is::Failed, "Traceback\n", "", true, "Traceback\n"},
        {"stopped", RunView::Is::Stopped, "hi\n", "", true, "hi\n\n[The user stopped the code.]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        called("run_python");
        log.clear();
        RunView view;
        view.is = c.is;
        view.output = c.output;
        view.why = c.why;
        running(view);
        // A question left open when the run ends would wait for a reply nobody needs, so the end
        // of the run must close it too.
        agent.session.asking = asking_of({}, "t", "", 1);
        agent.watch(core);
        const auto want = c.error ? std::expected<std::string, std::string>(std::unexpected(c.text))
                                  : std::expected<std::string, std::string>(c.text);
        EXPECT_EQ(result(), want);
        EXPECT_TRUE(logged("script take .agent/python-1.py"));
        EXPECT_FALSE(agent.pending);
        EXPECT_FALSE(agent.session.asking);
    }
    called("run_python");
    // The host has no view for this path. watch must treat a run it cannot find as stopped and
    // answer the call, or the model would wait for it for ever.
    agent.pending = Pending{pending::PythonRunning{Path(".agent/python-9.py"), "x"}};
    agent.watch(core);
    EXPECT_EQ(result(), (std::expected<std::string, std::string>(std::unexpected("The code was stopped."))));
}

TEST_F(Consent, RunsAreNumberedAndGetTheAllowedAndAskedKinds) {
    // The kinds a run starts with are those asked for it together with those already allowed. Move
    // is logged as 3 and Notes as 0, so the first run gets "0 3", and the second, for which
    // nothing was asked, only "3".
    agent.allowed.session = {Change::PythonMove};
    agent.start("print(1)", {Ask::Notes}, core);
    agent.start("print(2)", {}, core);
    EXPECT_TRUE(logged("script run_code .agent/python-1.py kinds 0 3 print(1)"));
    EXPECT_TRUE(logged("script run_code .agent/python-2.py kinds 3 print(2)"));
    // Destroys the host that `scripts` points to, so the pointer must not be used in the rest of
    // this test.
    core.scripts.reset();
    called("run_python");
    agent.start("print(3)", {}, core);
    EXPECT_EQ(result(), (std::expected<std::string, std::string>(
                            std::unexpected("Python is not available in this build of the app."))));
    // A start that cannot happen still answers the call, with an error that says why. This second
    // core never had a vault opened in it.
    ostrel_core::app::Core closed;
    called("run_python");
    agent.start("print(4)", {}, closed);
    EXPECT_EQ(result(), (std::expected<std::string, std::string>(std::unexpected("No vault is open."))));
}

TEST_F(Consent, TheClassifiersAnswerDecidesWhatIsAskedBeforeTheRun) {
    struct Case {
        const char* name;
        // Three layers: no value when the sender goes away silently, an unexpected Failure when
        // the request failed, and otherwise the kinds of change the code was found to make.
        std::optional<Classified> sent;  // none: the request's thread is gone
        std::vector<Change> asked;
    };
    // Without a usable classification the code is run and not refused, but only with the kinds
    // already allowed; a change beyond them can still be asked about at its call. In "more", Move
    // is already allowed and drops out, which leaves Notes and Delete to ask for.
    const Case cases[] = {
        {"gone", std::nullopt, {}},
        {"failed",
         Classified(std::unexpected(provider::Failure{"the classification could not be read"})),
         {}},
        {"only what is allowed", Classified(std::vector<Change>{Change::PythonMove}), {}},
        {"more",
         Classified(std::vector<Change>{Change::PythonNotes, Change::PythonMove, Change::PythonDelete}),
         {Change::PythonNotes, Change::PythonDelete}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        agent.session.asking.reset();
        agent.allowed.session = {Change::PythonMove};
        auto [sender, receiver] = http::channel<Classified>();
        // The sender is destroyed on the next line, before watch looks. That makes the empty
        // channel mean "gone" and not "no answer yet".
        if (c.sent) sender.send(*c.sent);
        { auto gone = std::move(sender); }
        agent.pending = Pending{pending::Classifying{"vault.write('b.md', 'x')", std::move(receiver), {}}};
        agent.watch(core);
        if (c.asked.empty()) {
            EXPECT_FALSE(agent.session.asking);
            EXPECT_EQ(log.size(), 1u);
            // The number is left open because python_runs is not reset here and keeps rising
            // through the cases.
            EXPECT_TRUE(log.front().starts_with("script run_code .agent/python-")) << log.front();
            EXPECT_TRUE(log.front().find(" kinds 3 ") != std::string::npos) << log.front();
        } else {
            ASSERT_TRUE(agent.session.asking);
            // The question names the kinds as Change values for the user, while the pending step
            // below keeps the same kinds as Ask values for the run. The two lists must stay in
            // step, or the run would be given something other than what the user agreed to.
            EXPECT_EQ(agent.session.asking->kinds, c.asked);
            EXPECT_EQ(agent.session.asking->title,
                      "Run Python that will: create or change notes; trash or merge files");
            EXPECT_EQ(agent.session.asking->top, 3);
            ASSERT_TRUE(agent.pending && agent.pending->is<pending::PythonAsked>());
            EXPECT_EQ(agent.pending->get<pending::PythonAsked>()->asked,
                      (std::vector<Ask>{Ask::Notes, Ask::Delete}));
            // Nothing may reach the host before the user has answered.
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(Consent, GitChangesRunQuietlyAndTellTheirOutcome) {
    using tools::GitChange;
    struct Case {
        const char* name;
        GitChange change;
        // The ticket of a remote plan prepared earlier. It must land in drop_reads whether the
        // plan was carried out or the change was turned down, as the "busy" case shows.
        std::optional<ostrel_core::git::Ticket> plan;
        bool busy, merging, starts;
        std::string logged;                // the git service's call, "" for none
        std::optional<std::string> error;  // the answer at once; none: it runs
    };
    // The first two cases are answered with an error because of the state the repository is in. In
    // "nothing started" the command does reach the service but begins no operation, so there is no
    // number to wait for and the call has to be answered at once.
    const Case cases[] = {
        {"busy",
         {GitChange::Push{}},
         7,
         true,
         false,
         true,
         "",
         "Something else is being done with the repository. Try again when it is finished."},
        {"merge gone",
         {GitChange::AbortMerge{}},
         std::nullopt,
         false,
         false,
         true,
         "",
         "No merge is in progress any more: it was aborted or concluded meanwhile. Tell the user, and stop "
         "settling its conflicts."},
        {"commit",
         {GitChange::Commit{"fix"}},
         std::nullopt,
         false,
         false,
         true,
         "git commit fix",
         std::nullopt},
        {"abort",
         {GitChange::AbortMerge{}},
         std::nullopt,
         false,
         true,
         true,
         "git abort_merge",
         std::nullopt},
        {"planned push", {GitChange::Push{}}, 7, false, false, true, "git remote_planned 7", std::nullopt},
        {"nothing started",
         {GitChange::Commit{"fix"}},
         std::nullopt,
         false,
         false,
         false,
         "git commit fix",
         "Nothing was done: there is nothing to do it to."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case: a busy state, a conflict or recorded expectations would
        // otherwise carry over.
        core.git.reset();
        log.clear();
        agent.drop_reads.clear();
        git().starts = c.starts;
        // The next operation therefore gets number 5, which is what the pending step and the "git
        // quietly 5" line must show.
        git().op_seq = 4;
        if (c.busy) git().busy_with = op::pull;
        if (c.merging) git().conflicted("abc", {});
        called("git");
        // The "abc" here matches the one given to conflicted() above, so the merge to be aborted
        // is still the one the user was asked about.
        const std::optional<ostrel_core::git::Standing> standing =
            c.merging ? std::optional(ostrel_core::git::Standing{"main", "h", "abc"}) : std::nullopt;
        agent.run_git(c.change, c.plan, standing, core, docs, out);
        if (!c.logged.empty()) {
            EXPECT_TRUE(logged(c.logged)) << testing::PrintToString(log);
        }
        EXPECT_EQ(agent.drop_reads,
                  c.plan ? std::vector<std::uint64_t>{*c.plan} : std::vector<std::uint64_t>{});
        if (c.error) {
            EXPECT_EQ(result(), (std::expected<std::string, std::string>(std::unexpected(*c.error))));
            EXPECT_FALSE(agent.pending);
            continue;
        }
        ASSERT_TRUE(agent.pending && agent.pending->is<pending::GitRunning>());
        EXPECT_EQ(agent.pending->get<pending::GitRunning>()->op, 5u);
        EXPECT_TRUE(logged("git quietly 5"));
        // A change without a plan is guarded by the standing it was agreed on: the expectation is
        // set first and taken back at the end, hence a filled front and an empty back. A planned
        // push goes through remote_planned with its ticket instead.
        if (!c.plan) {
            ASSERT_GE(git().expectations.size(), 2u);
            EXPECT_EQ(git().expectations.front(), (ostrel_core::git::Expectation{standing, true}));
            EXPECT_FALSE(git().expectations.back());
        }
        // Running: nothing is told yet. Then its report is the answer.
        agent.watch(core);
        EXPECT_FALSE(result());
        // The abort and the push are ended as op::commit too, and still get their answer: the kind
        // of the report does not have to match the change.
        git().finish(op::commit, ostrel_core::git::Outcome{});
        agent.watch(core);
        ASSERT_TRUE(result());
        EXPECT_FALSE(agent.pending);
    }
}

TEST_F(Consent, AGitOperationOvertakenByAnotherIsNotKnown) {
    git().starts = true;
    called("git_commit");
    agent.run_git({tools::GitChange::Commit{"fix"}}, std::nullopt, std::nullopt, core, docs, out);
    ASSERT_TRUE(agent.pending);
    git().finish(op::commit, ostrel_core::git::Outcome{});
    // The commit did end, but the service now tells of operation 9, not of the one noted when the
    // commit started. Taking that report for the commit's would give the model another operation's
    // outcome, so the answer is an error saying that nothing is known.
    git().op_seq = 9;  // another operation started and ended meanwhile
    git().told_op = 9;
    agent.watch(core);
    EXPECT_EQ(result(),
              (std::expected<std::string, std::string>(std::unexpected(
                  "Nothing is known of how it ended: the repository is no longer the one it was asked "
                  "of, or git stopped working."))));
}

TEST_F(Consent, AGitCommandRefusedAtOnceTellsItsNotices) {
    // Without a git service the command refuses with its notice, which the model gets.
    called("git_commit");
    agent.run_git({tools::GitChange::Commit{"fix"}}, std::nullopt, std::nullopt, core, docs, out);
    ASSERT_TRUE(result() && !*result());
    EXPECT_NE(result()->error().find("git"), std::string::npos) << result()->error();
    // The notice goes into the model's answer and must not appear among the effects as well.
    EXPECT_TRUE(out.empty());
}

TEST_F(Consent, TheStandingIsReadFromTheFirstThreeLines) {
    using ostrel_core::git::Standing;
    struct Case {
        const char* text;
        std::optional<Standing> standing;
    };
    // The first two lines must each be closed by a newline, so "main\nabc" gives nothing at all,
    // while the third may end with the text. An empty line means that value is absent:
    // "\nabc\ndef" has no first value but keeps the other two, and "\n\n" is a valid standing with
    // none. Lines after the third are ignored.
    const Case cases[] = {
        {"main\nabc\n", Standing{"main", "abc", std::nullopt}},
        {"main\nabc", std::nullopt},
        {"", std::nullopt},
        {"\n\n", Standing{}},
        {"main\nabc\ndef\nmore\n", Standing{"main", "abc", "def"}},
        {"\nabc\ndef", Standing{std::nullopt, "abc", "def"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Agent::standing_of(c.text), c.standing);
    }
}

TEST_F(Consent, OnlyTheUsersOwnConflictsAreTheirsAndFailuresAreTheNoticesTexts) {
    using ostrel_core::effects::Effect;
    // Only failures are kept, with or without a path and in their order; the rescan and the plain
    // notice leave no text.
    const ostrel_core::effects::Effects effects = {Effect::failed(std::nullopt, "one"), Effect::rescan(),
                                                   Effect::failed(Path("a.md"), "two"), Effect::notice("no")};
    EXPECT_EQ(Agent::notice_texts(effects), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(Agent::users_conflict(core, Path("a.md")));
    agent.allowed.session = {Change::Git};
    // Git and GitRemote are separate kinds: allowing the one must not let the other through.
    EXPECT_TRUE(agent.allowed_now(core, Change::Git));
    EXPECT_FALSE(agent.allowed_now(core, Change::GitRemote));
}

TEST_F(Consent, AnswersAreCutAndClearTheCallAndBothQuestions) {
    called("read");
    agent.session.asking = asking_of({}, "t", "", 1);
    agent.session.question = ostrel_core::agent::ScriptQuestion{"q", {}, true, ""};
    agent.pending = Pending{pending::GitReading{3}};
    // One call has to settle everything the tool use left open: the pending step, the change
    // question, the script's question and the missing result.
    agent.answer_tool(tools::Answer::result("fine"));
    EXPECT_FALSE(agent.pending);
    EXPECT_FALSE(agent.session.asking);
    EXPECT_FALSE(agent.session.question);
    EXPECT_EQ(result(), (std::expected<std::string, std::string>("fine")));
    // Every tool use answered: the next answer is only sent.
    const auto items = agent.session.items;
    agent.answer_tool(tools::Answer::failure("late"));
    EXPECT_EQ(agent.session.items, items);
}

// Ending a turn drops the pending step, but work started for it may still be going on elsewhere.
// Runs go to drop_runs by path and tickets to drop_reads by number; an edit that was only asked
// about has started nothing and leaves both lists empty.
TEST_F(Consent, AnAbandonedCallLetsGoOfWhatItStarted) {
    using tools::GitChange;
    struct Case {
        const char* name;
        Pending::State state;
        std::vector<Path> runs;
        std::vector<std::uint64_t> reads;
    };
    const auto edit = tools::Edit{};
    // Not const, because the loop moves each state into agent.pending.
    Case cases[] = {
        {"run", pending::PythonRunning{Path(".agent/python-1.py"), "x"}, {Path(".agent/python-1.py")}, {}},
        {"edit checked", pending::EditChecking{edit, 4, true}, {}, {4}},
        {"git read", pending::GitReading{3}, {}, {3}},
        {"git prepared", pending::GitPreparing{{GitChange::Commit{"m"}}, 5}, {}, {5}},
        {"git planned", pending::GitAsked{7, {GitChange::Push{}}, {}, {}}, {}, {7}},
        {"edit asked", pending::EditAsked{edit}, {}, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent.drop_runs.clear();
        agent.drop_reads.clear();
        agent.pending = Pending{std::move(c.state)};
        // end_turn is given no core, so it can only note what to let go of; pump, which has the
        // core, does the rest.
        agent.end_turn(Phase{Phase::Is::Stopped, {}});
        EXPECT_FALSE(agent.pending);
        EXPECT_EQ(agent.drop_runs, c.runs);
        EXPECT_EQ(agent.drop_reads, c.reads);
    }
    // The next pump takes the run out of the script host.
    agent.drop_runs = {Path(".agent/python-1.py")};
    agent.pump(core, ostrel_core::agent::Host::Instant{}, docs, out);
    EXPECT_TRUE(logged("script take .agent/python-1.py"));
    // The list must be emptied once handled, or the next pump would take the same run again.
    EXPECT_TRUE(agent.drop_runs.empty());
}

TEST_F(Consent, TheQuestionsTitleAndTextShowSafely) {
    // A title has to fit on one line, so it loses its newline along with the escape character; the
    // text loses the bell but keeps its line breaks. When changing these literals, note that a hex
    // escape swallows any hex digits after it: "\x07y" works only because y is not one.
    const ostrel_core::agent::Asking asked =
        asking_of({Change::Edit}, "Edit “a\x1b[2Jb”\nnext", "x\x07y\nz", 3);
    EXPECT_EQ(asked.title.find('\x1b'), std::string::npos);
    EXPECT_EQ(asked.title.find('\n'), std::string::npos);
    EXPECT_EQ(asked.text.find('\x07'), std::string::npos);
    EXPECT_NE(asked.text.find('\n'), std::string::npos);
    EXPECT_EQ(asked.top, 3);
}

}  // namespace consent_test
