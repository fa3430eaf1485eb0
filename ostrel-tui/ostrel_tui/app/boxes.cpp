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

constexpr std::array<BoxRow, 22> rows{{
    {Box::Quit, "the quit question", Comes::Asked, Takes::Keys, Answers::Drop,
     "y quits and loses what could not be saved"},
    {Box::ChangedOnDisk, "the changed-on-disk question", Comes::ByItself, Takes::Keys, Answers::Drop,
     "r drops the edit (reload), o drops the other program's text (overwrite)"},
    {Box::KeyHelp, "the keys' help", Comes::Asked, Takes::Keys, Answers::Nothing, ""},
    {Box::Picker, "a picker", Comes::Either, Takes::Rows, Answers::Nothing, ""},
    {Box::Prompt, "a prompt", Comes::Either, Takes::Line, Answers::Nothing, ""},
    {Box::GitProblem, "a git failure's notice", Comes::ByItself, Takes::Keys, Answers::Send,
     "y sends the problem to the agent"},
    {Box::Conflicts, "the merge's conflicts", Comes::ByItself, Takes::Keys, Answers::Send,
     "y sends the conflicts to the agent"},
    {Box::AbortMerge, "the merge's abort", Comes::Either, Takes::Keys, Answers::Drop, "y aborts the merge"},
    {Box::Delete, "a delete", Comes::Asked, Takes::Keys, Answers::Drop, "y moves the file to the trash"},
    {Box::RemoveProp, "a property's removal", Comes::Asked, Takes::Keys, Answers::Drop,
     "y removes the property"},
    {Box::Restore, "a snapshot's restore", Comes::Asked, Takes::Keys, Answers::Drop,
     "y puts the snapshot in place"},
    {Box::PlainHttp, "an unencrypted base URL", Comes::Asked, Takes::Keys, Answers::Send,
     "y lets the key go unencrypted"},
    {Box::Told, "a text read whole", Comes::Either, Takes::Keys, Answers::Nothing, ""},
    {Box::CommitMessage, "the commit's message", Comes::Asked, Takes::Line, Answers::Nothing, ""},
    {Box::GitName, "the commit's name", Comes::ByItself, Takes::Line, Answers::Nothing, ""},
    {Box::GitEmail, "the commit's e-mail", Comes::ByItself, Takes::Line, Answers::Nothing, ""},
    {Box::Remote, "the remote's address", Comes::Either, Takes::Line, Answers::Nothing, ""},
    {Box::SignIn, "a sign-in's user name", Comes::ByItself, Takes::Line, Answers::Nothing, ""},
    {Box::SignInSecret, "a sign-in's password", Comes::ByItself, Takes::Line, Answers::Nothing, ""},
    {Box::ScriptConsent, "a script's consent", Comes::ByItself, Takes::Keys, Answers::Send,
     "y lets the script change the vault"},
    {Box::ScriptAsk, "a script's question", Comes::ByItself, Takes::Keys, Answers::Send,
     "y answers the script"},
    {Box::AgentAsks, "the agent's question", Comes::ByItself, Takes::Keys, Answers::Send,
     "y answers or allows the agent"},
}};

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
    return boxes_cpp::rows[static_cast<std::size_t>(box)];
}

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
        if (s.asking) return PageBox{Box::AgentAsks, "asks\n" + s.asking->title + "\n" + s.asking->text};
        if (s.question) return PageBox{Box::AgentAsks, "question\n" + s.question->prompt};
    }
    return std::nullopt;
}

std::optional<Up> box_up(const App& app) {
    if (app.quit_kind) {
        return Up{Box::Quit, app.quit_seen == app.quit_stamp ? app.quit_seen_at : std::nullopt, false};
    }
    if (!app.core.vault.held.empty()) {
        return Up{Box::ChangedOnDisk, app.conflict_answers() ? app.shown_at : std::nullopt, true};
    }
    if (app.overlay) {
        const Overlay& o = *app.overlay;
        std::optional<ostrel_core::clock::Instant> drawn;
        if (o.unasked) {
            if (app.top_shown()) drawn = app.shown_at;
        } else if (o.serial != 0 && app.overlay_seen == o.serial) {
            drawn = app.overlay_seen_at;
        }
        return Up{box_of(o), drawn, o.unasked.has_value()};
    }
    if (std::optional<PageBox> p = page_box(app)) {
        return Up{p->box, app.page_seen == p ? app.page_seen_at : std::nullopt, true};
    }
    return std::nullopt;
}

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
        if (app.overlay->serial == 0) app.overlay->serial = ++app.overlay_serial;
        if (app.overlay_seen != app.overlay->serial) {
            app.overlay_seen = app.overlay->serial;
            app.overlay_seen_at = now;
        }
    } else if (!app.overlay) {
        app.overlay_seen.reset();
    }
    const std::optional<PageBox> page = page_box(app);
    if (!page) {
        app.page_seen.reset();
    } else if (!app.overlay && !app.quit_kind && app.core.vault.held.empty() && app.page_seen != page) {
        app.page_seen = page;
        app.page_seen_at = now;
    }
}

}  // namespace ostrel_tui::app
