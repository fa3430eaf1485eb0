// The git host the agent's tests talk to, reached through the core as the agent reaches it: questions by
// ticket, answered after some pumps, failing, unknown or dropped; plans; outcomes with rising numbers;
// conflicts.
#include <gtest/gtest.h>

#include "ostrel_core/app/core.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_git_host.hpp"

namespace git_host_test {

namespace git = ostrel_core::git;
using ostrel_core::paths::Path;

struct GitAnswers : ::testing::Test {
    ostrel_core::app::Core core;
    ostrel_test::HostLog log;
    // Borrowed from core.git, which owns the host; it dangles once core.git is reset or replaced.
    ostrel_test::FakeGitHost* host = nullptr;
    ostrel_test::FakeDocs docs;

    void SetUp() override {
        auto made = std::make_unique<ostrel_test::FakeGitHost>("git", log);
        // The pointer has to be taken before the move, which leaves made empty.
        host = made.get();
        core.git = std::move(made);
    }
    // One step of the host's work. The host is lent out of the core because its pump takes the
    // core as an argument as well; the effects it writes are dropped.
    void pump() {
        ostrel_core::effects::Effects out;
        core.lend(&ostrel_core::app::Core::git, [&](git::Host& h) { h.pump(core, {}, docs, out); });
    }
};

TEST_F(GitAnswers, ScriptedQuestionsAnswerAfterTheirPumps) {
    const git::Query status{git::Query::Status{}};
    const git::Query show{git::Query::Show{std::nullopt, "a.md"}};
    // The last number of a script is how many pumps pass before the answer is ready: two for the
    // status, none for the show.
    host->scripts = {{status, {git::ReadAnswer::Answer, "On branch main"}, 2},
                     {show, {git::ReadAnswer::Failure, "a.md is not in the repository"}, 0}};
    const auto first = core.git_read(status);
    const auto second = core.git_read(show);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(core.git_take_read(*second),
              (git::ReadAnswer{git::ReadAnswer::Failure, "a.md is not in the repository"}));
    // NotYet does not use up the ticket. The same one is asked again after the first pump and
    // yields its answer after the second.
    EXPECT_EQ(core.git_take_read(*first).kind, git::ReadAnswer::NotYet);
    pump();
    EXPECT_EQ(core.git_take_read(*first).kind, git::ReadAnswer::NotYet);
    pump();
    EXPECT_EQ(core.git_take_read(*first), (git::ReadAnswer{git::ReadAnswer::Answer, "On branch main"}));
    // Handed over once: the ticket is unknown from then on, as is one never given.
    const git::ReadAnswer gone{
        git::ReadAnswer::Failure,
        "Nothing was read: the vault was closed meanwhile, or git stopped working. Ask again."};
    EXPECT_EQ(core.git_take_read(*first), gone);
    EXPECT_EQ(core.git_take_read(12345), gone);
    // Unscripted questions keep their one answer.
    EXPECT_EQ(core.git_read(git::Query{git::Query::Stand{}}), 9u);
    EXPECT_EQ(core.git_take_read(9), (git::ReadAnswer{git::ReadAnswer::Answer, "answer"}));
    EXPECT_EQ(host->queries, (std::vector<git::Query>{status, show, git::Query{git::Query::Stand{}}}));
}

TEST_F(GitAnswers, DroppedRefusedAndWithoutAHost) {
    const git::Query log_query{git::Query::Log{0, 20, std::nullopt}};
    host->scripts = {{log_query, {git::ReadAnswer::Answer, "abc fix"}, 1}};
    const auto ticket = core.git_read(log_query);
    ASSERT_TRUE(ticket);
    // The script would have answered after one pump. Once dropped, the ticket reads as a Failure
    // even after that pump, not as NotYet, so nobody goes on waiting for it.
    core.git_drop_read(*ticket);
    EXPECT_EQ(log.back(), "git drop_read " + std::to_string(*ticket));
    pump();
    EXPECT_EQ(core.git_take_read(*ticket).kind, git::ReadAnswer::Failure);

    host->refuse_reads = true;
    EXPECT_EQ(core.git_read(log_query), std::nullopt);
    host->plan_ticket.reset();
    EXPECT_EQ(core.git_plan(git::op::push), std::nullopt);
    host->plan_ticket = 21;
    EXPECT_EQ(core.git_plan(git::op::push), 21u);

    // Destroys the host, so from here on the test goes through the core alone. A question then
    // gets no ticket, and taking an answer fails with a text different from the one for an unknown
    // ticket.
    core.git.reset();
    EXPECT_EQ(core.git_read(log_query), std::nullopt);
    EXPECT_EQ(core.git_take_read(1), (git::ReadAnswer{git::ReadAnswer::Failure, "Git is not available."}));
}

TEST_F(GitAnswers, OutcomesNumberUpAndConflictsShow) {
    host->finish(git::op::commit, git::Outcome{});
    host->finish(git::op::push, git::Problem{});
    // Only the latest outcome is given: the commit took number 1 and the push number 2. The rising
    // number tells a new report from one already seen, even for the same operation.
    const git::Report* report = core.git_outcome();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->op, git::op::push);
    EXPECT_EQ(report->number, 2u);

    EXPECT_EQ(core.git_conflicts(), std::nullopt);
    // Handed over as b, a and expected back as a, b, so the conflicted files come out sorted.
    host->conflicted("f00d", {Path("b.md"), Path("a.md")});
    const auto conflicts = core.git_conflicts();
    ASSERT_TRUE(conflicts);
    EXPECT_EQ(conflicts->merge_head, "f00d");
    EXPECT_EQ(conflicts->agent_files, (std::vector<Path>{Path("a.md"), Path("b.md")}));
}

}  // namespace git_host_test
