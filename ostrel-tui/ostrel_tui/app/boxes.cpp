/*
 * Classifies what waits for an answer on the screen, which acts deserve a notice, and since when
 * the user could see a box. `box_of` and `page_box` name the box of an overlay or of the current
 * tab's page, and `box_up` picks the one on top together with the instant it was drawn.
 * `boxes_drawn` keeps those instants on the App, so it has to run with each draw: until it has
 * noted a box it tracks, `box_up` reports that box without an instant. Two constant tables,
 * checked while compiling, describe the boxes and the acts.
 */
#include "ostrel_tui/app/boxes.hpp"

#include <array>
#include <variant>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "ostrel_tui/agent/lists.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

namespace boxes_cpp {

// Ordered by the enumerators of `Box`, as `row_of` indexes it without a search. A row whose
// answers do nothing lasting has an empty last text; the others say there which key does what. A
// new box needs its row at the same place.
constexpr std::array<BoxRow, 22> rows{{
    {Box::Quit, "the quit question", Answers::Drop, "y quits and loses what could not be saved"},
    {Box::ChangedOnDisk, "the changed-on-disk question", Answers::Drop,
     "r drops the edit (reload), o drops the other program's text (overwrite)"},
    {Box::KeyHelp, "the keys' help", Answers::Nothing, ""},
    {Box::Picker, "a picker", Answers::Nothing, ""},
    {Box::Prompt, "a prompt", Answers::Nothing, ""},
    {Box::GitProblem, "a git failure's notice", Answers::Send, "y sends the problem to the agent"},
    {Box::Conflicts, "the merge's conflicts", Answers::Send, "y sends the conflicts to the agent"},
    {Box::AbortMerge, "the merge's abort", Answers::Drop, "y aborts the merge"},
    {Box::Delete, "a delete", Answers::Drop, "y moves the file to the trash"},
    {Box::RemoveProp, "a property's removal", Answers::Drop, "y removes the property"},
    {Box::Restore, "a snapshot's restore", Answers::Drop, "y puts the snapshot in place"},
    {Box::PlainHttp, "an unencrypted base URL", Answers::Send, "y lets the key go unencrypted"},
    {Box::Told, "a text read whole", Answers::Nothing, ""},
    {Box::CommitMessage, "the commit's message", Answers::Nothing, ""},
    {Box::GitName, "the commit's name", Answers::Nothing, ""},
    {Box::GitEmail, "the commit's e-mail", Answers::Nothing, ""},
    {Box::Remote, "the remote's address", Answers::Nothing, ""},
    {Box::SignIn, "a sign-in's user name", Answers::Nothing, ""},
    {Box::SignInSecret, "a sign-in's password", Answers::Nothing, ""},
    {Box::ScriptConsent, "a script's consent", Answers::Send, "y lets the script change the vault"},
    {Box::ScriptAsk, "a script's question", Answers::Send, "y answers the script"},
    {Box::AgentAsks, "the agent's question", Answers::Send, "y answers or allows the agent"},
}};

// Each row stands at its box's place: `row_of` reads the table by the box's number.
template <class Rows>
constexpr bool in_place(const Rows& table) {
    // Compares each row's box number with its index, so two swapped rows stop the build instead of
    // giving one box the other's description.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].box) != i) return false;
    }
    return true;
}
static_assert(in_place(rows), "a box's row stands at the place of its box");
// The count is taken from the last enumerator, so `AgentAsks` has to stay last in `Box` for this
// to cover them all.
static_assert(rows.size() == static_cast<std::size_t>(Box::AgentAsks) + 1, "a row for every box");

// Ordered by the enumerators of `Deed`, under the same rule as the boxes' table.
constexpr std::array<DeedRow, 6> deeds{{
    {Deed::Stop, On::Page, "The run was stopped"},
    {Deed::RunAgain, On::Page, "It was run again"},
    {Deed::CloseLive, On::Page, "Its page was closed"},
    {Deed::Remove, On::Row, "The row's item was removed"},
    {Deed::Forget, On::Row, "The row's item was forgotten"},
    {Deed::SendSecret, On::Field, "The secret was given"},
}};

constexpr bool deeds_in_place() {
    for (std::size_t i = 0; i < deeds.size(); ++i) {
        if (static_cast<std::size_t>(deeds[i].deed) != i) return false;
    }
    return true;
}
static_assert(deeds_in_place(), "an act's row stands at the place of its act");
// `SendSecret` has to stay the last enumerator, for the same reason as `AgentAsks` above.
static_assert(deeds.size() == static_cast<std::size_t>(Deed::SendSecret) + 1, "a row for every act");

// Maps an overlay to its box by kind first, then by what the picker, prompt or question is for.
// The inner switches have no default, and the returns after them give a general box for a value
// outside the enumerators.
Box box_of(const Overlay& o) {
    switch (o.kind) {
        case Overlay::Kind::Help:
            return Box::KeyHelp;
        case Overlay::Kind::Picker: {
            // The answers to a question on the page are that question's own box: taking one sends it.
            const pick::PickKind k = o.picker ? o.picker->kind.kind : pick::PickKind::Commands;
            if (k == pick::PickKind::AgentAllow || k == pick::PickKind::AgentPick) return Box::AgentAsks;
            if (k == pick::PickKind::ScriptPick) return Box::ScriptAsk;
            return Box::Picker;
        }
        case Overlay::Kind::Prompt:
            // So is the line the answer to such a question is typed into: its Done sends it.
            if (o.prompt && o.prompt->ask.kind == pick::AskKind::AgentReply) return Box::AgentAsks;
            if (o.prompt && o.prompt->ask.kind == pick::AskKind::ScriptAnswer) return Box::ScriptAsk;
            // Reached when the prompt is no answer to the agent or a script; `ask` then tells
            // which of the git and sign-in fields it is.
            switch (o.ask) {
                case Ask::CommitMessage:
                    return Box::CommitMessage;
                case Ask::Name:
                    return Box::GitName;
                case Ask::Email:
                    return Box::GitEmail;
                case Ask::Remote:
                    return Box::Remote;
                case Ask::SignIn:
                    return Box::SignIn;
                case Ask::SignInSecret:
                    return Box::SignInSecret;
                case Ask::Other:
                    return Box::Prompt;
            }
            return Box::Prompt;
        case Overlay::Kind::Question:
            switch (o.question) {
                case Question::Problem:
                    return Box::GitProblem;
                case Question::Conflicts:
                    return Box::Conflicts;
                case Question::AbortMerge:
                    return Box::AbortMerge;
                case Question::Delete:
                    return Box::Delete;
                case Question::RemoveProp:
                    return Box::RemoveProp;
                case Question::Restore:
                    return Box::Restore;
                case Question::PlainHttp:
                    return Box::PlainHttp;
                case Question::Told:
                case Question::Other:
                    return Box::Told;
            }
            return Box::Told;
    }
    return Box::Told;
}

}  // namespace boxes_cpp

using boxes_cpp::box_of;

std::span<const BoxRow> box_rows() {
    return boxes_cpp::rows;
}

const BoxRow& row_of(Box box) {
    // Not bounds-checked: the assertions on the table make each enumerator a valid index.
    return boxes_cpp::rows[static_cast<std::size_t>(box)];
}

std::span<const DeedRow> deed_rows() {
    return boxes_cpp::deeds;
}

const DeedRow& row_of(Deed deed) {
    return boxes_cpp::deeds[static_cast<std::size_t>(deed)];
}

namespace boxes_cpp {

using ostrel_core::workspace::Tab;

// Whether the tab's page shows a run that lives, or the agent at work.
bool lives(const App& app, const Tab& tab) {
    if (tab.kind == Tab::Output) {
        const ostrel_script::run::Run* run = ostrel_script::run_of(app.core, tab.path);
        return run != nullptr && run->state().live();
    }
    if (tab.kind == Tab::Agent) {
        const ostrel_core::agent::Panel* panel = agent::agent(app.core);
        // An agent that waits for an answer counts as alive even when it isn't busy.
        return panel != nullptr && (panel->state().busy || panel->state().asking || panel->state().question);
    }
    return false;
}

}  // namespace boxes_cpp

// Names the deed an act would do in the App's present state, or none when it needs no notice. It
// reads the tabs, the runs and the open prompt as they stand, so it must be asked before the act
// is carried out: afterwards the tab may be closed or the prompt gone.
std::optional<Deed> deed_of(const App& app, const pick::Act& act) {
    namespace C = ostrel_core::command;
    using ostrel_core::workspace::Tab;
    const auto& ws = app.core.workspace;
    if (act.runs<C::Command::StopScript>() || act.runs<C::Command::AgentStop>()) return Deed::Stop;
    if (act.kind == pick::Act::Kind::Agent && act.as<pick::AgentAct>() == pick::AgentAct::Retry)
        return Deed::RunAgain;
    if (const auto* run = act.runs<C::Command::RunScript>()) {
        // A command without a path means the script of the current tab, be it the script itself or
        // its output.
        std::optional<ostrel_core::paths::Path> script = run->path;
        if (!script && ws.current < ws.tabs.size()) {
            const Tab& tab = ws.tabs[ws.current].tab;
            if (tab.kind == Tab::Script || tab.kind == Tab::Output) script = tab.path;
        }
        // Only a script that already has a run is run again; a first run is no deed.
        if (script && ostrel_script::run_of(app.core, *script) != nullptr) return Deed::RunAgain;
        return std::nullopt;
    }
    if (const auto* close = act.runs<C::Command::CloseTab>()) {
        // No index means the current tab. An index past the tabs gives no deed.
        const std::size_t at = close->index.value_or(ws.current);
        if (at < ws.tabs.size() && boxes_cpp::lives(app, ws.tabs[at].tab)) return Deed::CloseLive;
        return std::nullopt;
    }
    if (act.runs<C::Command::AgentDelete>() || act.runs<C::Command::ForgetVault>()) return Deed::Remove;
    if (act.runs<C::Command::GitSignOut>() || act.runs<C::Command::VaultSignOut>() ||
        (act.kind == pick::Act::Kind::Agent && act.as<pick::AgentAct>() == pick::AgentAct::Revoke))
        return Deed::Forget;
    // A secret's prompt gives what was typed on its Done: to the password store or settings, and on to
    // the remote or the agent's endpoint. An empty field gives nothing.
    if (act.kind == pick::Act::Kind::Open && app.overlay && app.overlay->prompt &&
        app.overlay->prompt->secret() && !app.overlay->prompt->field.text.empty())
        return Deed::SendSecret;
    return std::nullopt;
}

// Finds a question that stands in the current tab's page instead of in an overlay. The mark
// identifies the very question, so that `box_up` and `boxes_drawn` can tell a new one from one
// already seen in the same tab.
std::optional<PageBox> page_box(const App& app) {
    using ostrel_core::workspace::Tab;
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return std::nullopt;
    const Tab& tab = ws.tabs[ws.current].tab;
    if (tab.kind == Tab::Output) {
        const ostrel_script::run::Run* run = ostrel_script::run_of(app.core, tab.path);
        if (run == nullptr) return std::nullopt;
        using S = ostrel_script::run::State;
        const S& state = run->state();
        const bool consent = state.is<S::Consent>();
        // A run that is neither waiting for consent nor asking has no box, even while it is live.
        if (!consent && !state.is<S::Asking>()) return std::nullopt;
        // A run asks one question at a time, each with a new revision of the run.
        std::string mark = tab.path.bytes() + "\n" +
                           std::to_string(run->started().time_since_epoch().count()) + "\n" +
                           std::to_string(run->rev());
        return PageBox{consent ? Box::ScriptConsent : Box::ScriptAsk, std::move(mark)};
    }
    if (tab.kind == Tab::Agent) {
        const ostrel_core::agent::Panel* panel = agent::agent(app.core);
        if (panel == nullptr) return std::nullopt;
        const ostrel_core::agent::State& s = panel->state();
        // Tested before `question`, so it wins when both are set. The leading word keeps the marks
        // of the two sorts apart even if their texts agree.
        if (s.asking) return PageBox{Box::AgentAsks, "asks\n" + s.asking->title + "\n" + s.asking->text};
        if (s.question) return PageBox{Box::AgentAsks, "question\n" + s.question->prompt};
    }
    return std::nullopt;
}

// Returns the topmost box, in the order quit question, files changed on disk, overlay, page
// question; a lower one is not reported while a higher one is up. The instant is empty as long as
// the box has not been drawn in its present form. The last value is true for a box that came by
// itself and not through the user's own key.
std::optional<Up> box_up(const App& app) {
    if (app.quit_kind) {
        // The stamp ties the instant to this quit question: the time of an earlier one doesn't
        // count for it.
        return Up{Box::Quit, app.quit_seen == app.quit_stamp ? app.quit_seen_at : std::nullopt, false};
    }
    if (!app.core.vault.held.empty()) {
        return Up{Box::ChangedOnDisk, app.conflict_answers() ? app.shown_at : std::nullopt, true};
    }
    if (app.overlay) {
        const Overlay& o = *app.overlay;
        std::optional<ostrel_core::clock::Instant> drawn;
        // An overlay that came by itself takes its time from `shown_at`, and only while it is the
        // one shown on top. Others go by the serial number that `boxes_drawn` gave them.
        if (o.unasked) {
            if (app.top_shown()) drawn = app.shown_at;
        } else if (o.serial != 0 && app.overlay_seen == o.serial) {
            drawn = app.overlay_seen_at;
        }
        return Up{box_of(o), drawn, o.unasked.has_value()};
    }
    if (std::optional<PageBox> p = page_box(app)) {
        // A question hidden under the user's own box has no instant either, until a draw without
        // that box gives it a new one.
        return Up{p->box, app.page_seen == p && !app.page_hidden ? app.page_seen_at : std::nullopt, true};
    }
    return std::nullopt;
}

// Records when each box was first drawn. An instant is written when a box becomes visible and left
// alone on later draws, so repeated frames don't push it forward. All boxes of one draw share the
// same `now`.
void boxes_drawn(App& app, bool overlay_shown) {
    const ostrel_core::clock::Instant now = app.key_now();
    if (app.quit_drawn && app.quit_drawn == app.quit_stamp) {
        if (app.quit_seen != app.quit_stamp) {
            app.quit_seen = app.quit_stamp;
            app.quit_seen_at = now;
        }
    } else if (!app.quit_kind) {
        app.quit_seen.reset();
    }
    if (app.overlay && overlay_shown) {
        // Counted up before use, so the number given differs from the 0 of an undrawn overlay and
        // from that of the overlay before it.
        if (app.overlay->serial == 0) app.overlay->serial = ++app.overlay_serial;
        if (app.overlay_seen != app.overlay->serial) {
            app.overlay_seen = app.overlay->serial;
            app.overlay_seen_at = now;
        }
    } else {
        // Gone, or covered by another box: uncovered, it is drawn anew.
        app.overlay_seen.reset();
    }
    const std::optional<PageBox> page = page_box(app);
    // A page's question covered by a box that came by itself is drawn anew once uncovered. One the user's
    // own box hides (a picker, a prompt, the keys' help; not the question's own answers) is drawn anew too,
    // but waits under it as seen, to be answered from there (the palette's "Agent: Answer what it asks").
    const bool covered =
        (app.overlay && app.overlay->unasked) || app.quit_kind || !app.core.vault.held.empty();
    // Compared by box, not by overlay: the picker or prompt that answers the question maps to the
    // question's own box in `box_of`, and so doesn't count as hiding it.
    const bool hidden = page && app.overlay && box_of(*app.overlay) != page->box;
    // Forgetting the question here makes the next uncovered draw treat it as new.
    if (!page || covered) {
        app.page_seen.reset();
        app.page_hidden = false;
    } else if (hidden) {
        // Applies only to a question that was already seen. One that came up under the user's box
        // stays unseen, as it was not drawn.
        if (app.page_seen == page) app.page_hidden = true;
    } else if (!app.overlay && (app.page_seen != page || app.page_hidden)) {
        app.page_seen = page;
        app.page_seen_at = now;
        app.page_hidden = false;
    }
}

}  // namespace ostrel_tui::app
