/*
 * Drives the terminal app by actions, key events and pastes, then reads the state they leave:
 * focus, panels, tabs, message, overlay, held conflicts and the files on disk. Most tests are
 * tables whose loop builds a new app for each case, writes the starting state straight into it,
 * applies the case's input and compares, so no case sees what another left. The conflict tests
 * also depend on order: a note gets unsaved text, is put on hold, and the file on disk gets other
 * text. Only after the question is marked as drawn, confirmed and the test clock moved on does an
 * answer count.
 */
#include "ostrel_tui/input/apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/overlay.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/input/key.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace apply_test {

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::RightView;
using ostrel_tui::keys::Act;
using ostrel_tui::testing::AppSetup;
using A = Act::Kind;

// A vault with notes open in `tabs` tabs, the first one current.
struct Tabs {
    // Tests go through this member for what the app does not give them: the clock they move by
    // hand, the vault's folder, and writes to disk that play another program's change.
    AppSetup s;
    // Takes 0 to 3, since `names` has three entries and a larger count would read past its end.
    // The vault also holds d/e.md, which is not opened here and serves the test that works in a
    // folder of the tree.
    explicit Tabs(std::size_t tabs = 1) {
        s.start({"a.md", "b.md", "c.md", "d/e.md"});
        const char* names[] = {"a.md", "b.md", "c.md"};
        for (std::size_t i = 0; i < tabs; ++i) s.open(names[i]);
        // Erasing from the front keeps the last `tabs` entries, so surplus tabs ahead of them go
        // first. For 0 the list ends up empty, which is the state without a current file.
        auto& ws = s.app().core.workspace;
        while (ws.tabs.size() > tabs) ws.tabs.erase(ws.tabs.begin());
        // Set after the erasing, because removing tabs from the front shifts the index of those
        // that remain. With no tabs left, 0 refers to nothing and must not be used to look one up.
        ws.current = 0;
    }
    App& app() { return s.app(); }
};

TEST(KeyApply, PanelsAndSidebars) {
    struct Case {
        std::string name;
        bool left, right;
        Focus focus;
        RightView view;
        // Applied in order, and only the state after the last one is compared. ToggleLeft twice
        // therefore passes through the hidden sidebar, which sends the focus to the main pane,
        // before showing it again takes the focus back to the left.
        std::vector<Act> acts;
        Focus want_focus;
        bool want_right;
        RightView want_view;
        std::size_t want_sel;
    };
    const RightView back = RightView::Backlinks, outline = RightView::Outline, tags = RightView::Tags;
    // The panels form a ring of left, main and right in which hidden ones are skipped. With only
    // the right sidebar shown, Tab goes from main to right and the next Tab wraps to main; with
    // only the left one shown, Shift-Tab from the left wraps to main as well. Moving to a side
    // does not wrap: going left from the left sidebar stays there.
    const Case cases[] = {
        {"Tab with both sidebars hidden",
         false,
         false,
         Focus::Main,
         back,
         {A::NextPanel},
         Focus::Main,
         false,
         back,
         5},
        {"Tab with only the right one",
         false,
         true,
         Focus::Main,
         back,
         {A::NextPanel},
         Focus::Right,
         true,
         back,
         5},
        {"and Tab again", false, true, Focus::Right, back, {A::NextPanel}, Focus::Main, true, back, 5},
        {"Shift-Tab from the main pane",
         true,
         true,
         Focus::Main,
         back,
         {A::PrevPanel},
         Focus::Left,
         true,
         back,
         5},
        {"Shift-Tab wraps", true, false, Focus::Left, back, {A::PrevPanel}, Focus::Main, false, back, 5},
        {"a focus whose panel is hidden counts as the first",
         false,
         false,
         Focus::Left,
         back,
         {A::NextPanel},
         Focus::Main,
         false,
         back,
         5},
        {"B shows the sidebar, keeps its view and resets a selection not of backlinks",
         true,
         false,
         Focus::Main,
         tags,
         {A::ToggleRight},
         Focus::Right,
         true,
         tags,
         0},
        {"B keeps the backlinks' selection",
         true,
         false,
         Focus::Main,
         back,
         {A::ToggleRight},
         Focus::Right,
         true,
         back,
         5},
        {"B hides it", true, true, Focus::Right, tags, {A::ToggleRight}, Focus::Main, false, tags, 5},
        {"O while the outline is shown hides it",
         true,
         true,
         Focus::Main,
         outline,
         {A::ShowOutline},
         Focus::Main,
         false,
         outline,
         5},
        {"O over another view switches",
         true,
         true,
         Focus::Main,
         tags,
         {A::ShowOutline},
         Focus::Right,
         true,
         outline,
         0},
        {"the panel to the right",
         true,
         true,
         Focus::Main,
         back,
         {Act(A::FocusSide, ostrel_tui::pick::Side::Right)},
         Focus::Right,
         true,
         back,
         5},
        {"none to the left of the left one",
         true,
         true,
         Focus::Left,
         back,
         {Act(A::FocusSide, ostrel_tui::pick::Side::Left)},
         Focus::Left,
         true,
         back,
         5},
        {"the left sidebar hidden takes the focus away",
         true,
         false,
         Focus::Left,
         back,
         {A::ToggleLeft},
         Focus::Main,
         false,
         back,
         5},
        {"shown again it takes the focus",
         true,
         false,
         Focus::Main,
         back,
         {A::ToggleLeft, A::ToggleLeft},
         Focus::Left,
         false,
         back,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs t;
        App& a = t.app();
        // These are written directly instead of being reached by actions, so a case can start from
        // a state such as the focus on a left sidebar that is hidden.
        a.left_shown = c.left;
        a.right_shown = c.right;
        a.focus = c.focus;
        a.right_view = c.view;
        // Any value but 0 would do: a wanted 5 means the selection was left alone and a wanted 0
        // means it was reset, as when O switches from the tags to the outline.
        a.right_sel = 5;
        for (const Act& act : c.acts) ostrel_tui::input::apply(a, act);
        EXPECT_EQ(a.focus, c.want_focus);
        EXPECT_EQ(a.right_shown, c.want_right);
        EXPECT_EQ(a.right_view, c.want_view);
        EXPECT_EQ(a.right_sel, c.want_sel);
    }
}

// The index wraps at both ends: from 2 of three tabs the next is 0, and from 0 the previous is 2.
// A single tab is its own neighbour in both directions.
TEST(KeyApply, TabsGoRound) {
    struct Case {
        std::size_t tabs;
        std::size_t at;
        A act;
        std::size_t want;
    };
    const Case cases[] = {
        {3, 2, A::NextTab, 0}, {3, 0, A::PrevTab, 2}, {3, 1, A::NextTab, 2},
        {1, 0, A::NextTab, 0}, {1, 0, A::PrevTab, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tabs) + " tabs, at " + std::to_string(c.at));
        Tabs t(c.tabs);
        App& a = t.app();
        // Must be below the case's tab count, as it is an index into the tabs just opened.
        a.core.workspace.current = c.at;
        ostrel_tui::input::apply(a, c.act);
        EXPECT_EQ(a.core.workspace.current, c.want);
    }
}

// An action that finds nothing to work on has to say so in a message instead of passing silently.
// The first table runs with a.md open and the second loop with no tab, which is why AskPropType
// asks for a property while DeleteProp reports that no file is shown.
TEST(KeyApply, MessagesOfActionsWithNothingToActOn) {
    struct Case {
        Act act;
        std::string want;
    };
    // The DocsLink text is put together from the constant the app itself uses, so a changed
    // address does not break this row.
    const Case cases[] = {
        {A::OpenChanged, "No changes of a file are shown."},
        {A::Respond, "No script asks for anything here."},
        {A::AskAbortMerge, "No merge is in progress."},
        {A::ResolveSelected, "No file is shown."},
        {A::AskPropType, "Move to a property first (n, N)."},
        {A::ToggleRaw, "No text file is shown."},
        {A::LoadWhole, "No file that could be cut is shown."},
        {A::DocsLink, "Web link: " + std::string(ostrel_tui::input::docs_address)},
        {A::AskSignIn, "This vault has no remote to sign in at (only https:// remotes are signed in at)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Tabs t;
        App& a = t.app();
        ostrel_tui::input::apply(a, c.act);
        // Stops the test here when there is no message, since the next line reads through the
        // optional.
        ASSERT_TRUE(a.msg);
        EXPECT_EQ(a.msg->text, c.want);
    }
    // Without a tab there is no current file.
    for (const A act : {A::RenameCurrent, A::DeleteCurrent, A::MoveTo, A::CopyLink, A::DeleteProp}) {
        SCOPED_TRACE(static_cast<int>(act));
        Tabs t(0);
        App& a = t.app();
        a.core.workspace.tabs.clear();
        ostrel_tui::input::apply(a, act);
        ASSERT_TRUE(a.msg);
        EXPECT_EQ(a.msg->text, "No file is shown.");
    }
}

// The first Close removes the message and still moves the focus to the main pane, but leaves the
// watch error. The second finds no message and is used up by the error, so this time the focus
// stays where it was.
TEST(KeyApply, CloseDropsTheMessageThenTheWatchError) {
    Tabs t;
    App& a = t.app();
    a.focus = Focus::Left;
    a.core.vault.watch_error = "The folder cannot be watched.";
    a.note("hello");
    ostrel_tui::input::apply(a, A::Close);
    EXPECT_FALSE(a.msg);
    EXPECT_EQ(a.focus, Focus::Main);
    EXPECT_TRUE(a.core.vault.watch_error);
    // Put back on the left so that the second Close can be seen not to move it; left on the main
    // pane, the check below would hold either way.
    a.focus = Focus::Left;
    ostrel_tui::input::apply(a, A::Close);
    EXPECT_FALSE(a.core.vault.watch_error);
    EXPECT_EQ(a.focus, Focus::Left);
    // A passing message goes with any other action; a lasting one stays.
    a.note("passing");
    ostrel_tui::input::apply(a, A::Redraw);
    EXPECT_FALSE(a.msg);
    // Clearing the message does not swallow the action: the redraw was still asked for.
    EXPECT_TRUE(a.resize_wanted);
    a.msg = ostrel_tui::app::Msg{"Nothing was pushed.", std::nullopt, std::nullopt, true, false};
    ostrel_tui::input::apply(a, A::Redraw);
    EXPECT_TRUE(a.msg);
}

// While a note is held, other actions must change nothing, and even a conflict choice is ignored
// until its question has been drawn and confirmed. After that, Reload takes the text on disk, so
// the note goes from "mine" to "theirs".
TEST(KeyApply, OnlyTheQuitAndTheDrawnAnswerActDuringAConflict) {
    Tabs t(2);
    App& a = t.app();
    a.core.vault.set_text(Path("a.md"), "mine");
    ostrel_core::effects::Effects held;
    a.core.vault.conflict(Path("a.md"), held);
    t.s.write("a.md", "theirs");
    // Shows that a passing message is dropped even by an action the conflict keeps from acting.
    a.note("passing");
    // The checks after the loop look at what these would otherwise change: NextPanel the focus,
    // NextTab the current tab, Prefix the pending prefix, ShowKeys the overlay and the early
    // Reload the held note.
    for (const Act& act : {Act(A::NextPanel), Act(A::NextTab), Act(A::Prefix, ostrel_tui::pick::PrefixKey::G),
                           Act::at(A::Click, 3, 4), Act(A::ShowKeys),
                           Act(A::ConflictChoice, ostrel_tui::pick::OnConflict::Reload)}) {
        ostrel_tui::input::apply(a, act);
    }
    EXPECT_EQ(a.focus, Focus::Main);
    EXPECT_EQ(a.core.workspace.current, 0u);
    EXPECT_EQ(a.prefix, ostrel_tui::app::Prefix::None);
    EXPECT_FALSE(a.overlay);
    EXPECT_FALSE(a.msg);
    ASSERT_EQ(a.core.vault.held.size(), 1u);  // answered before the question was drawn: nothing
    a.conflict_drawn = Path("a.md");
    a.conflict_answerable(Path("a.md"));
    // Moves the test's own clock, so the quiet time before an answer passes without any real
    // waiting.
    t.s.clock.advance(ostrel_tui::app::quiet_wait);
    ostrel_tui::input::apply(a, Act(A::ConflictChoice, ostrel_tui::pick::OnConflict::Reload));
    EXPECT_TRUE(a.core.vault.held.empty());
    // Being ready to answer ends with the answered question.
    EXPECT_FALSE(a.conflict_ready);
    EXPECT_EQ(a.core.vault.doc_text(Path("a.md")).value_or(""), "theirs");
}

// A question asked again within the event of its own answer (the note changed on disk once more as Overwrite
// acted) is a new question: the user turned to the one answered, not to this one, which stands aside over the
// quick switcher the user types into.
TEST(KeyApply, AQuestionAskedAgainByItsOwnAnswerIsNotTurnedTo) {
    Tabs t(1);
    App& a = t.app();
    a.core.vault.set_text(Path("a.md"), "mine");
    ostrel_core::effects::Effects held;
    a.core.vault.conflict(Path("a.md"), held);
    t.s.write("a.md", "theirs");
    // An open picker is what the question can stand aside for; it has to survive both the answer
    // and the second conflict.
    a.overlay = ostrel_tui::app::Overlay::of(ostrel_tui::pick::Picker{});
    a.conflict_drawn = Path("a.md");
    a.conflict_answerable(Path("a.md"));
    // From here the user is dealing with the question and not with the picker beneath it, so the
    // Overwrite below is meant for the conflict.
    a.turn_to();
    ASSERT_TRUE(a.turned());
    t.s.clock.advance(ostrel_tui::app::quiet_wait);
    ostrel_tui::input::apply(a, Act(A::ConflictChoice, ostrel_tui::pick::OnConflict::Overwrite));
    ASSERT_TRUE(a.core.vault.held.empty());
    // Within the same event, another program's change makes the note held once more.
    a.core.vault.set_text(Path("a.md"), "mine, once more");
    ostrel_core::effects::Effects again;
    a.core.vault.conflict(Path("a.md"), again);
    ASSERT_EQ(a.core.vault.held.size(), 1u);
    // Ends the turn that belonged to the answered question. With a note held again and the picker
    // still open, the new question must then count as standing aside.
    a.forget_turned();
    EXPECT_FALSE(a.turned());
    EXPECT_TRUE(ostrel_tui::input::aside(a));
    EXPECT_TRUE(a.overlay);
}

// The changed-on-disk question comes up by itself: a key answers it only when typed for it, alone (no key
// within `quiet_wait` before it), once the question was confirmed drawn, and its answer acts once no key
// followed it within `quiet_wait` (at the next tick). Keys of a run begun before the question was shown
// answer nothing and quit nothing.
TEST(KeyApply, OnlyAKeyTypedAloneForTheConflictQuestionAnswersIt) {
    using namespace std::chrono_literals;
    using ostrel_tui::app::quiet_wait;
    // A step: a wait, then a key (0: the loop's confirmation that the question was drawn).
    struct Step {
        // Time since the step before, passed before the key is sent: {100ms, 0}, {100ms, U'r'}
        // puts the r 100 ms after the confirmation.
        std::chrono::milliseconds after;
        // U'\x03' is the table's shorthand for Ctrl-c, which the loop sends as the letter c with
        // the Ctrl modifier; other values go out as plain characters.
        char32_t key;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* text;  // the note's text afterwards
        // Needed beside the text, because an overwrite and no answer at all both leave "mine";
        // only the held list tells them apart.
        bool answered;
    };
    // In the run cases the last key comes 200 ms after the j, so it still belongs to the run
    // although the question was confirmed in between. With r held down, the second r arrives 1 ms
    // before the quiet time is over: it cancels the first and is not alone itself, so neither
    // acts.
    const Case cases[] = {
        {"drawn, not confirmed yet", {{2s, U'r'}}, "mine", false},
        {"a run begun before it was shown", {{0ms, U'j'}, {100ms, 0}, {100ms, U'r'}}, "mine", false},
        {"a quit in that run", {{0ms, U'j'}, {100ms, 0}, {100ms, U'\x03'}}, "mine", false},
        {"reload typed alone", {{0ms, 0}, {1s, U'r'}}, "theirs", true},
        {"overwrite typed alone", {{0ms, 0}, {2s, U'o'}}, "mine", true},
        {"reload with a key after it", {{0ms, 0}, {1s, U'r'}, {100ms, U'o'}}, "mine", false},
        {"reload held down", {{0ms, 0}, {1s, U'r'}, {quiet_wait - 1ms, U'r'}}, "mine", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs t(1);
        App& a = t.app();
        a.core.vault.set_text(Path("a.md"), "mine");
        ostrel_core::effects::Effects held;
        a.core.vault.conflict(Path("a.md"), held);
        t.s.write("a.md", "theirs");
        // Set in every case, so the first one, which has no confirmation step, shows that being
        // marked as drawn is not enough for an answer.
        a.conflict_drawn = Path("a.md");
        for (const Step& step : c.steps) {
            t.s.clock.advance(step.after);
            if (step.key == 0) {
                a.conflict_answerable(Path("a.md"));
            } else if (step.key == U'\x03') {
                ostrel_tui::input::key(a, termkit::KeyEvent{termkit::KeyCode::Char, U'c', 0,
                                                            termkit::Modifiers{termkit::Modifiers::Ctrl},
                                                            termkit::KeyKind::Press});
            } else {
                ostrel_tui::input::key(
                    a, termkit::KeyEvent{termkit::KeyCode::Char, step.key, 0, {}, termkit::KeyKind::Press});
            }
        }
        // Twice the quiet time puts the last key clearly outside it. The answer is carried out by
        // the tick and not by the key, so without the tick the two answered cases would still be
        // held.
        t.s.clock.advance(2 * quiet_wait);
        a.tick(ostrel_core::clock::source().instant());
        // Matters most for the Ctrl-c case: a quit typed within the run must neither happen nor
        // stay noted for later.
        EXPECT_FALSE(a.quit);
        EXPECT_FALSE(a.quit_kind);
        ASSERT_NE(a.core.vault.note(Path("a.md")), nullptr);
        EXPECT_EQ(a.core.vault.note(Path("a.md"))->text(), c.text);
        EXPECT_EQ(a.core.vault.held.empty(), c.answered);
    }
}

// The delete question asks first: only yes moves the file to the trash; other keys leave it open; a
// question that needs a ready agent stays open on yes without one.
TEST(KeyApply, QuestionsActOnlyOnYes) {
    using ostrel_tui::app::Overlay;
    using ostrel_tui::app::Question;
    struct Case {
        const char* name;
        std::optional<Overlay> asked;  // none: the delete question from the current file
        std::vector<Act> acts;
        bool file_kept;
        bool still_asked;
    };
    // Built once and copied into each case that starts from it, so answering one leaves the
    // others' question as it was.
    Overlay problem = Overlay::asking(Question::Problem);
    problem.title = "Push rejected";
    problem.text = "The remote has commits this vault does not.";
    const Case cases[] = {
        {"y", std::nullopt, {Act(A::Reply, ostrel_tui::pick::Answer::Yes)}, false, false},
        {"n", std::nullopt, {Act(A::Reply, ostrel_tui::pick::Answer::No)}, true, false},
        {"Esc", std::nullopt, {Act(A::Close)}, true, false},
        {"an unbound action leaves it open",
         std::nullopt,
         {Act(A::NextTab), Act(A::AskAbortMerge)},
         true,
         true},
        {"no property selected: the file is asked about", std::nullopt, {}, true, true},
        {"a git problem without an agent: y does nothing",
         problem,
         {Act(A::Reply, ostrel_tui::pick::Answer::Yes)},
         true,
         true},
        {"a git problem, n", problem, {Act(A::Reply, ostrel_tui::pick::Answer::No)}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second tab gives NextTab somewhere to go, so the case that sends it is a real
        // attempt to act past the open question.
        Tabs t(2);
        App& a = t.app();
        if (c.asked) {
            a.overlay = *c.asked;
        } else {
            // With no property selected, DeleteProp falls back to asking about the whole file, so
            // both actions must end in the same question about the current a.md. The case's name
            // decides which one is sent.
            ostrel_tui::input::apply(
                a, std::string(c.name).starts_with("no property") ? A::DeleteProp : A::DeleteCurrent);
            ASSERT_TRUE(a.overlay);
            EXPECT_EQ(a.overlay->question, Question::Delete);
            EXPECT_EQ(a.overlay->path, Path("a.md"));
        }
        for (const Act& act : c.acts) ostrel_tui::input::apply(a, act);
        // Looks at the folder itself and not at the app's list of notes, since a yes has to move
        // the real file away.
        EXPECT_EQ(std::filesystem::exists((t.s.dir / Path("a.md")).bytes()), c.file_kept);
        EXPECT_EQ(a.overlay.has_value(), c.still_asked);
    }
}

TEST(KeyApply, HelpScrollsWithinWhatTheFrameShowed) {
    struct Case {
        std::string name;
        std::uint16_t rows;
        // The largest offset a drawn frame would allow; without a value no frame has been drawn
        // yet and scrolling down has no limit.
        std::optional<std::size_t> max;
        std::size_t from;
        Act act;
        std::size_t want;
    };
    // The wanted steps fit a page of the rows less 4 and half of that for Ctrl-d: 24 rows give 20
    // and 10, 5 rows give a page of 1, and 7 rows give half of 3, rounded down to 1. Results are
    // held between 0 and the maximum, so PgUp from 3 ends at 0, while 50 without a maximum goes on
    // to 70.
    const Case cases[] = {
        {"PgDn on 5 rows", 5, 100, 0, A::PageDown, 1},
        {"PgDn on 24 rows", 24, 100, 0, A::PageDown, 20},
        {"Ctrl-d on 7 rows", 7, 100, 0, A::HalfDown, 1},
        {"Ctrl-d on 24 rows", 24, 100, 0, A::HalfDown, 10},
        {"PgUp stops at the top", 24, 100, 3, A::PageUp, 0},
        {"j stops at the last offset", 24, 7, 7, A::Down, 7},
        {"G to the last offset", 24, 7, 0, A::Last, 7},
        {"gg", 24, 7, 5, A::First, 0},
        {"Ctrl-e", 24, 7, 5, Act(A::ScrollLine, ostrel_tui::pick::Vertical::Down), 6},
        {"Ctrl-y", 24, 7, 5, Act(A::ScrollLine, ostrel_tui::pick::Vertical::Up), 4},
        {"unbounded before a frame", 24, std::nullopt, 50, A::PageDown, 70},
        {"a key that does not scroll", 24, 7, 5, A::NextTab, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs t(2);
        App& a = t.app();
        // Comes before the scrolling because the page and half-page steps depend on the height.
        a.resize(80, c.rows);
        ostrel_tui::input::apply(a, A::ShowKeys);
        ASSERT_TRUE(a.overlay);
        a.help_max = c.max;
        a.help_scroll = c.from;
        ostrel_tui::input::apply(a, c.act);
        EXPECT_EQ(a.help_scroll, c.want);
        EXPECT_TRUE(a.overlay);
        // NextTab must not reach the tabs behind the help, though a second one is open.
        EXPECT_EQ(a.core.workspace.current, 0u);
    }
    Tabs t;
    App& a = t.app();
    // Both ways of closing run on the same app, so the second round also shows that the help opens
    // again after being closed.
    for (const A close : {A::Close, A::ShowKeys}) {
        ostrel_tui::input::apply(a, A::ShowKeys);
        ostrel_tui::input::apply(a, close);
        EXPECT_FALSE(a.overlay);
    }
}

TEST(KeyApply, CommandsAndTheTabsFile) {
    Tabs t(2);
    App& a = t.app();
    // Closes one of the two tabs through the general command path instead of an action of its own.
    ostrel_tui::input::apply(a, Act::run(Command{Command::CloseTab{}}));
    EXPECT_EQ(a.core.workspace.tabs.size(), 1u);
    ostrel_tui::input::apply(a, A::SaveNow);
    ASSERT_TRUE(a.msg);
    EXPECT_EQ(a.msg->text, "All saved.");
    // A new note in the folder of the file selected in the tree.
    a.focus = Focus::Left;
    a.tree_sel = Path("d/e.md");
    ostrel_tui::input::apply(a, A::NewNoteHere);
    const auto& notes = a.core.vault.notes;
    // Two: d/e.md from the setup and the note just made beside it. The selection was a file, so
    // its folder is the one used.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const auto& n) { return n.path.bytes().starts_with("d/"); }),
              2);
    // The new note is named at once; Esc keeps the name it was given.
    ASSERT_TRUE(a.overlay);
    EXPECT_EQ(a.overlay->kind, ostrel_tui::app::Overlay::Kind::Prompt);
    ostrel_tui::input::apply(a, A::Close);
    EXPECT_FALSE(a.overlay);
    // Set again so that the bookmark action works from the tree's selection wherever closing the
    // prompt left the focus.
    a.focus = Focus::Left;
    a.tree_sel = Path("d");
    ostrel_tui::input::apply(a, A::BookmarkSelected);
    ASSERT_TRUE(a.msg);
    EXPECT_EQ(a.msg->text, "Only a file can be bookmarked.");
}

// The palette key opens the palette; typed keys and a paste reach its query; Enter takes the row.
TEST(KeyApply, KeysReachThePalette) {
    using termkit::KeyCode;
    using termkit::KeyEvent;
    auto ch = [](char32_t c) { return KeyEvent{KeyCode::Char, c, 0, {}, termkit::KeyKind::Press}; };
    struct Case {
        const char* name;
        std::string typed;
        std::string pasted;
        std::string query;
    };
    // A paste is added to what was typed, and line breaks at its end are dropped, so "open "
    // followed by "set\n" gives "open set" and does not act as Enter.
    const Case cases[] = {
        {"typed", "tab", "", "tab"},
        {"pasted with a line break at the end", "", "new\r\n", "new"},
        {"typed, then pasted", "open ", "set\n", "open set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs t;
        App& a = t.app();
        // Goes in as a key and not as an action, so the binding of the colon is tested too.
        ostrel_tui::input::on_key(a, ch(':'));
        ASSERT_TRUE(a.overlay);
        ASSERT_TRUE(a.overlay->picker);
        // The cast turns one byte into one character, so the typed text of a case has to be plain
        // ASCII.
        for (const char x : c.typed) ostrel_tui::input::on_key(a, ch(static_cast<char32_t>(x)));
        // Also called when a case pastes nothing; an empty paste has to leave the typed query
        // unchanged.
        ostrel_tui::input::on_paste(a, c.pasted);
        EXPECT_EQ(a.overlay->picker->field.text, c.query);
        ostrel_tui::input::on_key(a, KeyEvent{KeyCode::Esc, 0, 0, {}, termkit::KeyKind::Press});
        EXPECT_FALSE(a.overlay);
    }
}

}  // namespace apply_test
