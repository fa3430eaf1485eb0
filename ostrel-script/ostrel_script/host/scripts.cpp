/*
 * Holds the script runs and carries their calls between the worker and the app. launch() puts a
 * run in the list; the pump then reads the events of running runs and passes their calls to
 * take_call(), which answers at once or leaves the run waiting for the user. allow(), decide() and
 * answer() bring the user's reply to the waiting run and pump again. Effects go into the caller's
 * list, and file moves among them are followed so that the runs' paths stay current. The free
 * functions at the end reach this host through the core.
 */
#include "ostrel_script/host/scripts.hpp"

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_script/api/checks.hpp"
#include "ostrel_script/api/consent.hpp"
#include "ostrel_script/api/serve.hpp"
#include "ostrel_script/api/writing.hpp"

namespace ostrel_script {

namespace {

namespace i18n = ostrel_core::i18n;
using ostrel_core::effects::Effect;
using Clock = std::chrono::steady_clock;
using run::State;

}  // namespace

// Both ways of starting a script end here. Without a worker, because no `runner` is set or it
// finds none, the run is still made and put in the list, already failed, so that run_view() can
// show the reason.
void Scripts::launch(const Path& path, std::string source, const Path& vault, std::optional<Path> active,
                     std::optional<std::vector<run::Ask>> kinds, run::Run::Wake wake) {
    std::optional<run::Run> made;
    if (const std::optional<Path> worker = runner ? runner() : std::nullopt) {
        made.emplace(run::Run::start(*worker, path, std::move(source), vault, limits, std::move(wake)));
    } else {
        made.emplace(path);
        made->end({State::Failed{i18n::fill(i18n::tr("The script runner ({}) was not found next to the app."),
                                            {"quondel-script"})}});
    }
    made->set_active(std::move(active));
    made->set_kinds(std::move(kinds));
    runs.put(std::move(*made));
}

// Passes no list of kinds, unlike run_code(), so a later decide() with choice 2 has nothing to
// extend. With no vault folder open the run gets an empty path for it.
void Scripts::start(ostrel_core::app::Core& core, const Path& path, std::string text,
                    std::optional<Path> active, Docs&, Effects&) {
    const Path* folder = core.vault.folder();
    launch(path, std::move(text), folder ? *folder : Path(), std::move(active), std::nullopt, core.wake);
}

void Scripts::run_code(const Path& path, std::string source, const Path& vault, std::optional<Path> active,
                       std::vector<run::Ask> kinds, run::Run::Wake wake) {
    launch(path, std::move(source), vault, std::move(active), std::move(kinds), std::move(wake));
}

void Scripts::run_code(ostrel_core::app::Core& core, const Path& path, std::string code,
                       std::vector<ostrel_core::script::Ask> kinds) {
    std::vector<run::Ask> asks;
    asks.reserve(kinds.size());
    // The cast goes by number, here and back again in run_view(), so the two Ask enums must keep
    // the same values.
    for (const ostrel_core::script::Ask kind : kinds) asks.push_back(static_cast<run::Ask>(kind));
    const Path* folder = core.vault.folder();
    launch(path, std::move(code), folder ? *folder : Path(), std::nullopt, std::move(asks), core.wake);
}

// Copies what a view needs out of the run; nothing when the path has no run. A state without a
// branch below leaves `is` at its default.
std::optional<ostrel_core::script::RunView> Scripts::run_view(const Path& path) const {
    const run::Run* r = runs.find(path);
    if (r == nullptr) return std::nullopt;
    using View = ostrel_core::script::RunView;
    View view;
    view.output = std::string(r->text());
    const State& state = r->state();
    if (const auto* consent = std::get_if<State::Consent>(&state.v)) {
        view.is = View::Is::Consent;
        view.consent = consent->question;
        if (r->asked()) view.kind = static_cast<ostrel_core::script::Ask>(*r->asked());
    } else if (const auto* asking = std::get_if<State::Asking>(&state.v)) {
        view.is = View::Is::Asking;
        view.question = {asking->question.prompt, asking->question.options, asking->question.default_};
    } else if (state.is<State::Finished>()) {
        view.is = View::Is::Finished;
    } else if (const auto* failed = std::get_if<State::Failed>(&state.v)) {
        view.is = View::Is::Failed;
        view.why = failed->why;
    } else if (state.is<State::Stopped>()) {
        view.is = View::Is::Stopped;
    }
    return view;
}

// Takes the run out of the list and stops it if it is still live. False means there was no run for
// the path.
bool Scripts::take(const Path& path) {
    std::optional<run::Run> taken = runs.take(path);
    if (!taken) return false;
    if (taken->state().live()) taken->end({State::Stopped{}});
    return true;
}

// Both refusals come back as errors with the message of the check that failed: PermissionDenied
// for a path outside the vault, Other for a write that was refused.
ostrel_core::errors::Status Scripts::write_file(ostrel_core::app::Core& core, const Path& path,
                                                std::string text, std::optional<std::string_view> before,
                                                Docs& docs, Effects& out) {
    using ostrel_core::errors::Error;
    using ostrel_core::errors::ErrorKind;
    // A link made between the plan and the yes may have sent the path out of the vault: looked at again
    // right before the write.
    if (auto inside = api::inside_vault(core.vault, path); !inside)
        return std::unexpected(Error::own(ErrorKind::PermissionDenied, std::move(inside.error().message)));
    api::Lent lent{core, docs, out};
    if (auto refused = api::write_file(lent, path, std::move(text), before))
        return std::unexpected(Error::own(ErrorKind::Other, std::move(*refused)));
    return {};
}

// Without a path, every run in the list is stopped.
void Scripts::stop(ostrel_core::app::Core&, const std::optional<Path>& path) {
    for (run::Run& r : runs.all()) {
        if (!path || r.path() == *path) r.end({State::Stopped{}});
    }
}

// Yes marks the run as allowed and answers the call it was held on; no stops the whole run, unlike
// decide(), where a refusal goes to the script as an exception. A run that is not waiting for
// consent is left as it is, but the pump still runs.
void Scripts::allow(ostrel_core::app::Core& core, const Path& path, bool yes, Docs& docs, Effects& out) {
    const std::size_t from = out.size();
    run::Run* r = runs.find(path);
    if (r != nullptr && r->state().is<State::Consent>()) {
        if (yes) {
            r->set_allowed();
            if (std::optional<run::Call> call = r->resume()) {
                api::Lent lent{core, docs, out};
                api::answer(lent, *r, std::move(*call));
            }
            // Must come before the pump: pump_into() follows moves from its own starting size of
            // `out` and would pass over one made by this answer.
            follow(out, from);
        } else {
            r->end({State::Stopped{}});
        }
    }
    pump_into(core, Clock::now(), docs, out);
}

// Choice 0 refuses the held call, 2 allows it and adds its kind to the run's list, and other
// values allow it this once.
void Scripts::decide(ostrel_core::app::Core& core, const Path& path, std::uint8_t choice, Docs& docs,
                     Effects& out) {
    const std::size_t from = out.size();
    run::Run* r = runs.find(path);
    if (r != nullptr && r->state().is<State::Consent>()) {
        // The list grows only if the run has one and knows the kind asked; otherwise choice 2 acts
        // like 1. The search keeps a kind from being listed twice.
        if (choice == 2 && r->asked() && r->kinds()) {
            std::vector<run::Ask> kinds = *r->kinds();
            if (std::find(kinds.begin(), kinds.end(), *r->asked()) == kinds.end())
                kinds.push_back(*r->asked());
            r->set_kinds(std::move(kinds));
        }
        std::optional<run::Call> call = r->resume();
        if (call && choice == 0) {
            // The script sees a PermissionError it can catch and go on from. If the message cannot
            // be delivered, the run is marked lost.
            if (!r->tell({proto::ToWorker::Raise{"PermissionError",
                                                 "the user did not allow " + call->name + "()"}}))
                r->lost();
        } else if (call) {
            api::Lent lent{core, docs, out};
            api::answer(lent, *r, std::move(*call));
        }
    }
    follow(out, from);
    pump_into(core, Clock::now(), docs, out);
}

void Scripts::answer(ostrel_core::app::Core& core, const Path& path, std::string text, Docs& docs,
                     Effects& out) {
    run::Run* r = runs.find(path);
    // Pumps at once when the run accepts the reply, so the script goes on without waiting for the
    // next tick.
    if (r != nullptr && r->reply(text)) pump_into(core, Clock::now(), docs, out);
}

void Scripts::pump(ostrel_core::app::Core& core, Instant now, Docs& docs, Effects& out) {
    pump_into(core, now, docs, out);
}

// Gives true when the call was passed on to be answered at once, which tells the pump that another
// call may follow shortly. The steps go in order: the limit on calls, a question to the user,
// consent, then the answer.
bool Scripts::take_call(ostrel_core::app::Core& core, Docs& docs, Effects& out, run::Run& r, run::Call call) {
    // The call that reaches the limit still goes through: with a limit of 100, the 101st ends the
    // run.
    if (r.calls() > max_calls) {
        r.end({State::Failed{
            std::string(i18n::tr("Stopped: the script asked more of the app than a run may."))}});
        return false;
    }
    if (auto question = api::question(call)) {
        // A malformed question is the script's error, raised in it, and the run goes on.
        if (auto* wrong = std::get_if<api::Error>(&*question)) {
            if (!r.tell({proto::ToWorker::Raise{wrong->kind, wrong->message}})) r.lost();
        } else {
            r.ask(std::get<run::Question>(std::move(*question)));
        }
        return false;
    }
    const auto other = [&](const Path& p) { return api::other_file(core.vault, p); };
    if (auto consent = api::asks(r, call, other)) {
        // The call is kept in the run until allow() or decide() resumes it, so the script waits
        // for its answer meanwhile.
        r.hold(std::move(call), consent->kind, std::move(consent->text));
        return false;
    }
    api::Lent lent{core, docs, out};
    api::answer(lent, r, std::move(call));
    return true;
}

// Handles events run by run within one shared time budget. `now` is used for commit() alone; the
// budget is measured on the clock itself.
void Scripts::pump_into(ostrel_core::app::Core& core, Instant now, Docs& docs, Effects& out) {
    const Clock::time_point begun = Clock::now();
    Clock::time_point deadline = begun + budget;
    Clock::time_point look = begun + input_look;
    // Past the deadline, or the user's input waits (asked once every `input_look`): the pump ends early.
    const auto spent = [&](Clock::time_point at) {
        if (at >= deadline) return true;
        if (at < look || !core.input_waiting) return false;
        look = at + input_look;
        if (!core.input_waiting()) return false;
        // Pulling the deadline in to this moment makes the later runs of this pump stop early too,
        // without asking about input again.
        deadline = at;
        return true;
    };
    const std::size_t from = out.size();
    for (run::Run& r : runs.all()) {
        bool served = false;
        while (r.state().is<State::Running>()) {
            std::optional<run::Event> event;
            const Clock::time_point at = Clock::now();
            // After an answer the script often calls again at once, so a short wait here saves a
            // trip through the app's loop. The wait is cut to the time left, rounded up: 0.4 ms
            // left gives 1 ms, not 0.
            if (served && at < deadline) {
                event = r.receive_reading(std::min<std::chrono::milliseconds>(
                    burst_wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - at)));
            } else {
                event = r.receive();
            }
            if (!event) break;
            served = false;
            if (std::optional<run::Call> call = r.handle(std::move(*event))) {
                served = take_call(core, docs, out, r, std::move(*call));
            }
            // Tested after an event is handled, so even past the deadline each running run gets
            // one event if it has one, and a busy script cannot starve those after it.
            if (spent(Clock::now())) {
                // Over budget: tick again at once rather than wait for the next event.
                if (r.state().is<State::Running>()) out.push_back(Effect::wake(std::chrono::nanoseconds(0)));
                break;
            }
        }
        // Output that comes between pumps wakes the core's loop.
        r.hand_back();
        if (const auto wait = r.commit(now)) out.push_back(Effect::wake(*wait));
    }
    follow(out, from);
}

// Starts at `from` so that moves already in the list are not applied twice. They are taken in
// order: after A to B and B to C, a run at A ends at C.
void Scripts::follow(const Effects& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) {
        const auto* m = out[i].as<ostrel_core::effects::Moved>();
        if (!m) continue;
        const Path old = m->from;
        const Path to = m->to;
        runs.moved([&](const Path& p) { return ostrel_core::paths::moved(p, old, to); });
    }
}

void Scripts::moved(const ostrel_core::vault::write::MoveFn& map) {
    runs.moved(map);
}

void Scripts::clear() {
    runs.clear();
}

void install(ostrel_core::app::Core& core) {
    core.scripts = std::make_unique<Scripts>();
}

const Scripts* scripts(const ostrel_core::app::Core& core) {
    // The cast gives null when install() has not run or the core holds another kind of host, so
    // callers test the result.
    return dynamic_cast<const Scripts*>(core.scripts.get());
}

Scripts* scripts_mut(ostrel_core::app::Core& core) {
    return dynamic_cast<Scripts*>(core.scripts.get());
}

const run::Run* run_of(const ostrel_core::app::Core& core, const Path& path) {
    const Scripts* host = scripts(core);
    return host ? host->runs.find(path) : nullptr;
}

// Lists the live runs; the flag is true for one that waits for the user, on a consent or a
// question, and running_text() takes it as `waits`.
std::vector<std::pair<Path, bool>> running(const ostrel_core::app::Core& core) {
    std::vector<std::pair<Path, bool>> out;
    const Scripts* host = scripts(core);
    if (host == nullptr) return out;
    for (const run::Run& r : host->runs.all()) {
        if (r.state().live())
            out.emplace_back(r.path(), r.state().is<State::Consent>() || r.state().is<State::Asking>());
    }
    return out;
}

std::string running_text(const Path& path, bool waits) {
    return i18n::fill(i18n::tr(waits ? "Script waits for you: {}" : "Script running: {}"),
                      {std::string(path.file_name())});
}

}  // namespace ostrel_script
