// What the tick takes from the git service: a finished operation shown once, commit message suggestions
// that never overwrite what the user typed, the sign-in and problem that wait for a free screen, and the
// conflicts of a merge, put up as a question and taken down once they no longer stand.
#include "ostrel_tui/app/git_news.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ostrel_core/git/ops.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "support/git_app.hpp"

namespace git_news_test {

namespace g = ostrel_core::git;
using ostrel_core::paths::Path;
using ostrel_tui::app::Overlay;
using ostrel_tui::app::Question;
using ostrel_tui::app::RightView;
using ostrel_tui::pick::AskKind;

// Started on a vault of one note.
struct GitApp : ostrel_tui::testing::GitApp {
    // The vault is started in the constructor, so settings must be passed in here to be in force
    // from the start.
    explicit GitApp(ostrel_core::settings::Settings s = {}) : ostrel_tui::testing::GitApp(std::move(s)) {
        setup.start({"a.md"});
    }
    // A merge that stopped at a conflict in a.md, the agent's to help with.
    void conflicted() {
        // Sets the repository state and the report together, but sends no signal: a test still has
        // to pass a git_outcome effect to take_in() before the tick asks about the conflict. The
        // report is overwritten, so a test that needs another one must set it after this call.
        g::Repo& r = git->repo();
        r.merging = true;
        r.merge_head = "m1";
        r.merged_in = "feature";
        r.branch = "main";
        r.head = "h1";
        r.changes.entries = {{Path("a.md"), g::Changes::conflicted}};
        git->report = g::Report{g::op::merge, g::Outcome{g::Outcome::MergeStopped, "The merge stopped."}, 1};
    }
};

// Empty both when nothing is open and when the overlay is a question without a prompt, so an empty
// result alone does not prove that the screen is free.
std::optional<AskKind> prompt_kind(const ostrel_tui::app::App& a) {
    if (!a.overlay || !a.overlay->prompt) return std::nullopt;
    return a.overlay->prompt->ask.kind;
}

// Each case goes through three ticks: report 1 is shown, report 1 again is ignored, and the same
// content under number 2 is shown once more. The number, not the content, decides what is new.
TEST(GitNews, AFinishedOperationIsShownOnce) {
    struct Case {
        const char* name;
        g::Report report;
        std::optional<std::string> msg{};
        bool lasting = false;
        std::optional<AskKind> prompt{};
        std::string field{};
        std::optional<std::string> sign_in_host{};
        // True only for the commit that was made; in the other cases the text must survive the
        // report, as when the identity is still missing and the commit has yet to happen.
        bool message_cleared = false;
    };
    g::Outcome commit{g::Outcome::CommitMade};
    commit.name = "abc1234 fix";
    commit.more = "2 files.";
    g::Outcome identity{g::Outcome::NeedIdentity};
    identity.name = "Ann";
    identity.email = "ann@example.org";
    const Case cases[] = {
        {"a commit clears the message",
         {g::op::commit, commit, 1},
         "Committed abc1234 fix. 2 files.",
         false,
         std::nullopt,
         "",
         std::nullopt,
         true},
        {"the name is needed", {g::op::commit, identity, 1}, std::nullopt, false, AskKind::GitName, "Ann"},
        {"a repository made",
         {g::op::init, g::Outcome{g::Outcome::RepoMade}, 1},
         "The vault is a git repository now."},
        {"the remote set", {g::op::set_remote, g::Outcome{g::Outcome::RemoteSet}, 1}, "The remote is set."},
        {"another outcome says its sentence",
         {g::op::fetch, g::Outcome{g::Outcome::Done, "Fetched."}, 1},
         "Fetched."},
        {"an outcome without a sentence says nothing",
         {g::op::fetch, g::Outcome{g::Outcome::Done}, 1},
         std::nullopt},
        {"a sign-in asked for stays and waits for its prompt",
         {g::op::push, g::Problem{g::Problem::SignIn{"example.org"}}, 1},
         "Nothing was pushed. “example.org” asks you to sign in.",
         true,
         AskKind::SignInUser,
         "",
         std::nullopt},
        {"another problem came as a failure notice",
         {g::op::push, g::Problem{g::Problem::Message{"no"}}, 1},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitApp t;
        auto& a = t.app();
        // A text must be present, or the check that it was cleared would pass for every case.
        a.commit_text = "fix";
        a.suggested = "fix";
        t.git->report = c.report;
        // Reset so that the check below sees the tick's own doing: even a report that puts up no
        // message asks for a redraw.
        a.dirty = false;
        t.tick();
        EXPECT_TRUE(a.dirty);
        EXPECT_EQ(a.msg ? std::optional(a.msg->text) : std::nullopt, c.msg);
        if (a.msg) {
            EXPECT_EQ(a.msg->lasting, c.lasting);
        }
        EXPECT_EQ(prompt_kind(a), c.prompt);
        if (a.overlay && a.overlay->prompt) {
            EXPECT_EQ(a.overlay->prompt->field.text, c.field);
            if (c.prompt == AskKind::SignInUser) {
                EXPECT_EQ(a.overlay->prompt->ask.host, "example.org");
            }
        }
        // Empty even for the sign-in case: nothing else is open, so the tick that takes the report
        // also opens the prompt, and the host is then found in the prompt's ask.
        EXPECT_EQ(a.sign_in_host, c.sign_in_host);
        EXPECT_EQ(a.commit_text.empty(), c.message_cleared);
        // Shown once: the same report again changes nothing.
        a.msg.reset();
        a.overlay.reset();
        // Put in place of the old text so that a commit report handled twice would show itself by
        // clearing it.
        a.commit_text = "typed";
        t.tick();
        EXPECT_FALSE(a.msg);
        EXPECT_FALSE(a.overlay);
        EXPECT_EQ(a.commit_text, "typed");
        // A newer report is shown again.
        t.git->report->number = 2;
        // Only the message is compared here, because the typed text and the overlay were already
        // checked for the first report.
        t.tick();
        EXPECT_EQ(a.msg ? std::optional(a.msg->text) : std::nullopt, c.msg);
    }
}

// A suggestion is wanted when the sidebar is shown, it holds the Git view, no prompt is open, and
// the message is empty or still equal to the last suggestion. Each later case breaks one of these
// conditions.
TEST(GitNews, SuggestionsAreWantedOnlyWhileTheGitViewShowsAnUntouchedMessage) {
    struct Case {
        const char* name;
        bool right_shown;
        RightView view;
        bool prompt_open;
        std::string typed;
        bool wanted;
    };
    const Case cases[] = {
        {"the git view with an empty message", true, RightView::Git, false, "", true},
        {"the git view with the suggestion", true, RightView::Git, false, "suggested", true},
        {"a message the user typed", true, RightView::Git, false, "mine", false},
        {"the commit message prompt open", true, RightView::Git, true, "", false},
        {"another view", true, RightView::History, false, "", false},
        {"the sidebar hidden", false, RightView::Git, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_core::settings::Settings s;
        // Switched on explicitly so that the outcome depends on the case and not on the setting's
        // default.
        s.git_suggest = true;
        GitApp t(s);
        auto& a = t.app();
        a.right_shown = c.right_shown;
        a.right_view = c.view;
        a.suggested = "suggested";
        a.commit_text = c.typed;
        if (c.prompt_open) {
            ostrel_tui::pick::Ask ask;
            ask.kind = AskKind::CommitMessage;
            a.overlay = Overlay::of(ostrel_tui::pick::prompt(ask));
        }
        // Starting the App may already have logged calls; only those of the next tick are to
        // count.
        t.log.clear();
        t.tick();
        EXPECT_EQ(t.logged("git suggest"), c.wanted);
        // The service is told in either case: a tick that does not ask for a suggestion reports
        // that none is wanted.
        EXPECT_EQ(t.logged("git unwanted"), !c.wanted);
    }
}

// An offer is taken only if the message is empty or equals the last suggestion, no edit was made
// since it was asked for, and the commit prompt is closed.
TEST(GitNews, ASuggestionNeverOverwritesWhatTheUserTyped) {
    struct Case {
        const char* name;
        std::string before;
        bool typed_since_asked;
        bool prompt_open;
        std::string after;
    };
    const Case cases[] = {
        {"an empty message takes it", "", false, false, "Add notes"},
        {"the last suggestion is replaced", "Old", false, false, "Add notes"},
        {"a message of the user's own stays", "Mine", false, false, "Mine"},
        {"typed into while it was made", "", true, false, ""},
        {"the prompt is open", "", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitApp t;
        auto& a = t.app();
        // With “Old” as the last suggestion, a message reading “Old” counts as untouched and is
        // replaced, while “Mine” differs from it and stays.
        a.suggested = "Old";
        a.commit_text = c.before;
        t.git->offered = g::Suggestion{"Add notes", false, false, 1};
        // Moves the edit count past commit_edits_seen while the text stays empty. This is a user
        // who typed and deleted again: emptiness alone must not let the suggestion in.
        if (c.typed_since_asked) ++a.commit_edits;
        if (c.prompt_open) {
            ostrel_tui::pick::Ask ask;
            ask.kind = AskKind::CommitMessage;
            a.overlay = Overlay::of(ostrel_tui::pick::prompt(ask));
        }
        t.tick();
        EXPECT_EQ(a.commit_text, c.after);
        // The number is recorded even when the text was refused, so a refused suggestion does not
        // slip in on a later tick.
        EXPECT_EQ(a.suggestion_seen, 1u);
        // With no suggestion under way the edits count as seen.
        EXPECT_EQ(a.commit_edits_seen, a.commit_edits);
    }
    // Each suggestion is taken once: clearing the message does not bring it back.
    GitApp t;
    auto& a = t.app();
    t.git->offered = g::Suggestion{"Add notes", false, false, 1};
    t.tick();
    ASSERT_EQ(a.commit_text, "Add notes");
    // The service still offers number 1, and an empty message would accept it; only the recorded
    // number keeps it out.
    a.commit_text.clear();
    t.tick();
    EXPECT_EQ(a.commit_text, "");
}

TEST(GitNews, AWaitingSignInOrProblemOpensOnAFreeScreen) {
    GitApp t;
    auto& a = t.app();
    // The first string becomes the title of the problem and the second its text. The second holds
    // a raw escape byte to show that the words of a remote are made visible before they are put on
    // screen.
    a.git_notice = std::pair{std::string("Nothing was pushed."), std::string("refused\x1b[2J")};
    a.sign_in_host = "example.org";
    a.overlay = Overlay::asking(Question::Delete);
    // With the delete question open, this tick must neither replace it nor drop what is waiting.
    t.tick();
    // Something else is open: both wait.
    EXPECT_EQ(a.overlay->question, Question::Delete);
    EXPECT_TRUE(a.sign_in_host && a.git_notice);
    // From here one thing opens per free screen: first the sign-in, then, after the overlay is
    // closed again, the problem. Each is cleared when it opens, so it does not come back.
    a.overlay.reset();
    t.tick();
    EXPECT_EQ(prompt_kind(a), AskKind::SignInUser);
    EXPECT_FALSE(a.sign_in_host);
    a.overlay.reset();
    t.tick();
    ASSERT_TRUE(a.overlay);
    EXPECT_EQ(a.overlay->question, Question::Problem);
    EXPECT_EQ(a.overlay->title, "Nothing was pushed.");
    EXPECT_EQ(a.overlay->text, "refused\\u{1b}[2J");
    EXPECT_FALSE(a.git_notice);
}

// Three things are needed before the question appears: a report of a stopped merge, conflicts in
// the repository state, and a git_outcome effect. The first tick has the first two only and asks
// nothing.
TEST(GitNews, TheConflictsOfAStoppedMergeAreAskedAboutUntilTheyAreSettled) {
    GitApp t;
    auto& a = t.app();
    t.conflicted();
    // Without word of a change, nothing is asked.
    t.tick();
    EXPECT_FALSE(a.overlay);
    a.take_in({ostrel_core::effects::Effect::git_outcome()});
    t.tick();
    ASSERT_TRUE(a.overlay);
    EXPECT_EQ(a.overlay->question, Question::Conflicts);
    EXPECT_EQ(a.overlay->text, ostrel_tui::app::conflicts_said(a));
    // The text is held only while the question has to wait; here the screen was free and it was
    // asked at once.
    EXPECT_FALSE(a.conflicts_text);
    // Settled: the question goes by itself.
    t.git->repo().changes.entries = {{Path("a.md"), 1}};
    // The merge is still under way, but a.md is no longer marked as conflicted, and that is enough
    // to close the question.
    t.tick();
    EXPECT_FALSE(a.overlay);
}

// The signal can arrive before the repository has been read again. The App then keeps
// conflicts_due set and decides on the first reading made after the merge, either way exactly
// once.
TEST(GitNews, TheFirstReadingAfterAStoppedMergeDecidesTheQuestion) {
    struct Case {
        const char* name;
        bool merge_read;  // the reading shows the merge (else another program ended it before)
    };
    for (const Case c : {Case{"the merge read: its conflicts are asked about", true},
                         Case{"the merge ended before the reading: nothing is asked", false}}) {
        SCOPED_TRACE(c.name);
        GitApp t;
        auto& a = t.app();
        const g::Report stopped{g::op::pull, g::Outcome{g::Outcome::MergeStopped}, 1};
        // The signal comes with the merge's end, while the state still is the reading from before it.
        t.git->report = stopped;
        // Marks the repository state as older than the report, so it cannot yet tell whether
        // conflicts exist.
        t.git->read_since = false;
        a.take_in({ostrel_core::effects::Effect::git_outcome()});
        t.tick();
        EXPECT_FALSE(a.overlay);
        // A second tick on the same old reading shows that the wait lasts and is not given up
        // after one try.
        t.tick();
        EXPECT_FALSE(a.overlay);
        EXPECT_TRUE(a.conflicts_due);
        if (c.merge_read) t.conflicted();
        // Put back because conflicted() replaces the pull's report with one of its own for a
        // merge.
        t.git->report = stopped;
        t.git->read_since = true;
        t.tick();
        EXPECT_EQ(a.overlay ? std::optional(a.overlay->question) : std::nullopt,
                  c.merge_read ? std::optional(Question::Conflicts) : std::nullopt);
        EXPECT_FALSE(a.conflicts_due);
        EXPECT_FALSE(a.conflicts_text);
        // Decided once: later readings ask nothing, a merge in them or not.
        a.overlay.reset();
        // Conflicts are now present under the same report number, yet with conflicts_due cleared
        // and no new signal the question stays closed.
        t.conflicted();
        t.git->report = stopped;
        t.tick();
        EXPECT_FALSE(a.overlay);
    }
}

TEST(GitNews, ConflictsAreKeptOnlyForAMergeThatStopped) {
    GitApp t;
    auto& a = t.app();
    t.conflicted();
    t.git->report = g::Report{g::op::merge, g::Outcome{g::Outcome::Done, "Merged: x."}, 1};
    // The open delete question occupies the screen, so conflicts that were kept would stay in
    // conflicts_text, where the test can see them, instead of being asked about.
    a.overlay = Overlay::asking(Question::Delete);
    a.take_in({ostrel_core::effects::Effect::git_outcome()});
    t.tick();
    // The entries do show a conflict, but the report says the merge was done, so nothing is kept.
    EXPECT_FALSE(a.conflicts_text);
    // Kept while another question is up, dropped when the conflicts change before it could be asked.
    t.git->report = g::Report{g::op::merge, g::Outcome{g::Outcome::MergeStopped}, 2};
    a.take_in({ostrel_core::effects::Effect::git_outcome()});
    t.tick();
    EXPECT_TRUE(a.conflicts_text);
    // With b.md added, the text kept for a.md alone no longer matches the repository, so it is
    // dropped and not shown out of date.
    t.git->repo().changes.entries.push_back({Path("b.md"), g::Changes::conflicted});
    t.tick();
    EXPECT_FALSE(a.conflicts_text);
}

TEST(GitNews, TheAbortQuestionClosesWhenTheRepositoryMovedOn) {
    GitApp t;
    auto& a = t.app();
    t.conflicted();
    ostrel_tui::questions::ask_abort_merge(a);
    ASSERT_TRUE(a.overlay);
    EXPECT_EQ(a.overlay->question, Question::AbortMerge);
    // The question remembers the repository's standing from the moment it was asked; each tick can
    // compare it with the present one.
    EXPECT_EQ(a.overlay->standing, t.git->repo().standing());
    t.tick();
    EXPECT_TRUE(a.overlay);
    // Going from h1 to h2 changes the standing, so the question no longer speaks of the same state
    // and closes, though the merge flag is still set.
    t.git->repo().head = "h2";
    t.tick();
    EXPECT_FALSE(a.overlay);
    // Without a merge under way there is nothing to ask.
    t.git->repo().merging = false;
    // The refusal comes as a message, so the user's request does not go unanswered.
    ostrel_tui::questions::ask_abort_merge(a);
    EXPECT_FALSE(a.overlay);
    EXPECT_EQ(a.msg->text, "No merge is in progress.");
}

}  // namespace git_news_test
