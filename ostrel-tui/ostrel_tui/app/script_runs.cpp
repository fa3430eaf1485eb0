/*
 * Connects the script host's runs with what the terminal shows and answers. The readers look up a
 * run by its script's path and hand its state, text or choices to the views. script_events() folds
 * all runs into one number, which page_key() puts into the page's key, so an output page is built
 * again when a run moves on. respond() goes the other way and turns a waiting run into a command,
 * a picker or a prompt.
 */
#include "ostrel_tui/app/script_runs.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/picker_open.hpp"

namespace ostrel_tui::app {

namespace script_runs_cpp {

using ostrel_script::run::State;

read::RunView::State view_state(const State& state) {
    using V = read::RunView::State;
    // For each alternative one branch remains after compilation. A state added without a branch
    // would make the lambda return void for it, which std::visit rejects, so the omission shows up
    // at compile time.
    return std::visit(
        [](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, State::Running>) return V::Going;
            if constexpr (std::is_same_v<T, State::Consent>) return V::Consent;
            if constexpr (std::is_same_v<T, State::Asking>) return V::Answer;
            if constexpr (std::is_same_v<T, State::Finished>) return V::Finished;
            if constexpr (std::is_same_v<T, State::Failed>) return V::Failed;
            if constexpr (std::is_same_v<T, State::Stopped>) return V::Stopped;
        },
        state.v);
}

// The question the script's run waits on; none when it waits on none.
const ostrel_script::run::Question* question(const ostrel_core::app::Core& core, const Path& script) {
    const ostrel_script::run::Run* run = ostrel_script::run_of(core, script);
    if (run == nullptr) return nullptr;
    // Null for every other state. The question lives inside the run's state, so the pointer is
    // good only while the run stays in it.
    const auto* asking = std::get_if<State::Asking>(&run->state().v);
    return asking != nullptr ? &asking->question : nullptr;
}

}  // namespace script_runs_cpp

std::uint64_t script_events(const ostrel_core::app::Core& core) {
    const ostrel_script::Scripts* host = ostrel_script::scripts(core);
    if (host == nullptr) return 0;
    // A run started again replaces the old one and counts its revisions anew: its start instant keeps
    // the sum from coming back to a value shown before.
    std::uint64_t sum = 0;
    // A run started at instant 1000 with revision 3 adds 1003; started again at 1500 with revision
    // 0 it adds 1500. Revisions alone would drop from 3 to 0 and could climb back to 3, which
    // would match an old key. The arithmetic is unsigned, so an overflow merely wraps.
    for (const ostrel_script::run::Run& run : host->runs.all())
        sum += run.rev() + static_cast<std::uint64_t>(run.started().time_since_epoch().count());
    return sum;
}

bool script_going(const ostrel_core::app::Core& core, const Path& script) {
    const ostrel_script::run::Run* run = ostrel_script::run_of(core, script);
    return run != nullptr && run->state().live();
}

std::optional<read::RunView> run_view(const ostrel_core::app::Core& core, const Path& script) {
    const ostrel_script::run::Run* run = ostrel_script::run_of(core, script);
    if (run == nullptr) return std::nullopt;
    // The text is copied into a string of the view's own, which later output of the run does not
    // alter.
    return read::RunView{script_runs_cpp::view_state(run->state()), run->status(), std::string(run->text())};
}

std::vector<views::Run> runs_shown(const ostrel_core::app::Core& core) {
    std::vector<views::Run> out;
    for (auto& [path, waits] : ostrel_script::running(core)) out.push_back({path.bytes(), waits});
    return out;
}

std::vector<std::string> script_options(const ostrel_core::app::Core& core, const Path& script) {
    const ostrel_script::run::Question* q = script_runs_cpp::question(core, script);
    // An empty list has two meanings: no question is waiting, or the one waiting takes free text.
    // respond() therefore looks at the question itself.
    return q != nullptr ? q->options : std::vector<std::string>{};
}

void respond(App& app) {
    using ostrel_core::workspace::Tab;
    const Tab tab = app.core.workspace.tab();
    // On any tab but a script's output the run stays null, and all that follows falls through to
    // the message at the end.
    const ostrel_script::run::Run* run =
        tab.kind == Tab::Output ? ostrel_script::run_of(app.core, tab.path) : nullptr;
    // Consent is handled first because it carries no Question: question() finds one only in the
    // Asking state.
    if (run != nullptr && run->state().is<ostrel_script::run::State::Consent>()) {
        run_command(app, ostrel_core::command::Command::AllowScript{tab.path, true});
        return;
    }
    if (const ostrel_script::run::Question* q =
            run != nullptr ? script_runs_cpp::question(app.core, tab.path) : nullptr) {
        // A question with options is answered by picking one, through open_picker() and its need
        // for an open vault folder; one without gets a prompt filled with its default.
        if (!q->options.empty()) {
            open_picker(app, pick::PKind(pick::PickKind::ScriptPick, tab.path));
        } else {
            pick::Ask ask;
            ask.kind = pick::AskKind::ScriptAnswer;
            ask.path = tab.path;
            app.overlay = Overlay::of(pick::prompt(std::move(ask), q->default_, true));
        }
        app.dirty = true;
        return;
    }
    // Also reached on an output tab whose run is going or has ended, since such a run has no
    // question.
    app.note(ostrel_core::i18n::tr("No script asks for anything here."));
}

}  // namespace ostrel_tui::app
