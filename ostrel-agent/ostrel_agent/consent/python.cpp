// The agent's Python runs: the classification of the code before it runs, the question about the kinds of
// change it needs, the run itself under ".agent/python-N.py" in the script host, and what the model is told
// when it ends. The script host holds every change the run was not allowed at its call until the agent
// answers it, so a wrong classification asks at the call and never lets a change through.
#include <pthread.h>

#include <system_error>
#include <thread>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/provider/classify.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace python_cpp {

namespace i18n = ostrel_core::i18n;
using ostrel_core::agent::Change;
using ostrel_core::script::Ask;
using View = ostrel_core::script::RunView;

// The five kinds of a run in their order, with the kind of change that allows each.
constexpr std::pair<Ask, Change> kPythonKinds[] = {
    {Ask::Notes, Change::PythonNotes},     {Ask::Files, Change::PythonFiles},
    {Ask::Scripts, Change::PythonScripts}, {Ask::Move, Change::PythonMove},
    {Ask::Delete, Change::PythonDelete},
};

std::optional<Ask> ask_of(Change change) {
    for (const auto& [ask, kind] : kPythonKinds)
        if (kind == change) return ask;
    return std::nullopt;
}

Change change_of(Ask ask) {
    for (const auto& [a, kind] : kPythonKinds)
        if (a == ask) return kind;
    return Change::PythonNotes;
}

std::optional<ostrel_core::paths::Path> folder_of(const ostrel_core::app::Core& core) {
    const auto* folder = core.vault.folder();
    return folder ? std::optional(*folder) : std::nullopt;
}

// What the model is told of a run that ended.
tools::Answer ended(const View& run) {
    switch (run.is) {
        case View::Is::Finished:
            if (ostrel_core::text::trim(run.output).empty())
                return tools::Answer::result("(The code ran, and printed nothing.)\n");
            return tools::Answer::result(run.output);
        case View::Is::Failed:
            if (!run.why.empty()) {
                std::string text = run.output + "\n" + run.why;
                text.erase(text.find_last_not_of(" \t\r\n\f\v") + 1);
                return tools::Answer::failure(text + "\n");
            }
            return tools::Answer::failure(run.output);
        case View::Is::Stopped:
            return tools::Answer::failure(run.output + "\n[The user stopped the code.]\n");
        default:
            return tools::Answer::failure(run.output);
    }
}

bool same_question(const ostrel_core::agent::ScriptQuestion& shown,
                   const ostrel_core::script::Question& asked) {
    return shown.from_code && shown.prompt == asked.prompt && shown.options == asked.options &&
           shown.default_text == asked.default_text;
}

}  // namespace python_cpp

void Agent::run_python(ostrel_core::app::Core& core, std::string code) {
    auto [sender, receiver] = http::channel<Classified>();
    http::HttpAdapter adapter(turn_options.http);
    auto body = [sender = std::move(sender), endpoint = endpoint_, live = turn_options.key, fallback = key_,
                 adapter, code = code, plain_http = turn_options.plain_http, ticker = turn_options.ticker,
                 wake = core.wake]() mutable {
        pthread_setname_np(pthread_self(), "ostrel-agent-ask");
        // The key in force as the classifier is asked, for the endpoint it was asked for; none when the call
        // was dropped meanwhile, or the endpoint changed since (the closed channel names no kinds).
        const auto key = turn::key_now(
            live, turn::address_of(endpoint), fallback.view(), [&sender] { return sender.receiver_gone(); },
            wake);
        if (!key) return;
        sender.send(provider::classify(endpoint, *key, std::move(adapter), code, plain_http,
                                       ticker ? *ticker : llm::system_ticker()));
        if (wake) wake();
    };
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        // The sender went with the body: the closed channel reads as no kinds named.
    }
    pending = Pending{pending::Classifying{std::move(code), std::move(receiver), std::move(adapter)}};
}

void Agent::start(std::string code, std::vector<ostrel_core::script::Ask> asked,
                  ostrel_core::app::Core& core) {
    const std::optional<ostrel_core::paths::Path> folder = python_cpp::folder_of(core);
    if (!folder) {
        answer_tool(tools::Answer::failure("No vault is open."));
        return;
    }
    ++python_runs;
    const ostrel_core::paths::Path path =
        ostrel_core::paths::Path(".agent") / ("python-" + std::to_string(python_runs) + ".py");
    allowed.follow(folder);
    std::vector<ostrel_core::script::Ask> kinds;
    for (const auto& [ask, change] : python_cpp::kPythonKinds) {
        if (std::ranges::find(asked, ask) != asked.end() || allowed.allows(change)) kinds.push_back(ask);
    }
    if (!core.scripts) {
        answer_tool(tools::Answer::failure("Python is not available in this build of the app."));
        return;
    }
    // From here on the run may change the vault, by its allowed kinds or by a change the user allows.
    carry_out();
    const bool may_change = !kinds.empty();
    core.lend(&ostrel_core::app::Core::scripts,
              [&](ostrel_core::script::Host& host) { host.run_code(core, path, code, std::move(kinds)); });
    pending = Pending{pending::PythonRunning{path, std::move(code), may_change}};
}

void Agent::drop_pending() {
    std::optional<Pending> call = std::exchange(pending, std::nullopt);
    if (!call) return;
    if (const auto* run = call->get<pending::PythonRunning>()) drop_runs.push_back(run->path);
    if (const auto* check = call->get<pending::EditChecking>()) drop_reads.push_back(check->ticket);
    if (const auto* read = call->get<pending::GitReading>()) drop_reads.push_back(read->ticket);
    if (const auto* prepare = call->get<pending::GitPreparing>()) drop_reads.push_back(prepare->ticket);
    if (const auto* asked = call->get<pending::GitAsked>(); asked && asked->plan)
        drop_reads.push_back(*asked->plan);
    if (auto* classifying = call->get<pending::Classifying>()) classifying->http.shut_down();
}

// The pending states that wait for something outside the main thread; those waiting for the user, and
// those the pump looks after (`EditChecking`, `GitPreparing`), are left alone.
void Agent::watch(ostrel_core::app::Core& core) {
    namespace i18n = python_cpp::i18n;
    using View = python_cpp::View;
    if (!pending) return;
    if (auto* classifying = pending->get<pending::Classifying>()) {
        auto polled = classifying->result.receive_for(std::chrono::nanoseconds(0));
        if (!polled.item && !polled.closed) return;
        pending::Classifying call = std::move(*classifying);
        pending.reset();
        call.http.shut_down();
        std::vector<ostrel_core::agent::Change> named;
        if (polled.item && *polled.item) named = std::move(**polled.item);
        allowed.follow(python_cpp::folder_of(core));
        std::vector<ostrel_core::agent::Change> kept;
        std::vector<ostrel_core::script::Ask> asks;
        for (const ostrel_core::agent::Change change : named) {
            const auto ask = python_cpp::ask_of(change);
            if (!ask || allowed.allows(change) || std::ranges::find(kept, change) != kept.end()) continue;
            kept.push_back(change);
            asks.push_back(*ask);
        }
        if (kept.empty()) {
            start(std::move(call.code), {}, core);
            return;
        }
        std::string labels;
        for (const ostrel_core::agent::Change change : kept) {
            if (!labels.empty()) labels += "; ";
            labels += ostrel_core::agent::label(change);
        }
        session.asking =
            asking_of(kept, i18n::fill(i18n::tr("Run Python that will: {}"), {labels}), call.code, 3);
        ++session.changes;
        pending = Pending{pending::PythonAsked{std::move(call.code), std::move(asks)}};
        return;
    }
    if (const auto* running = pending->get<pending::PythonRunning>()) {
        const std::optional<View> run =
            core.scripts ? core.scripts->run_view(running->path) : std::optional<View>();
        if (!run) {
            answer_tool(tools::Answer::failure("The code was stopped."));
            return;
        }
        switch (run->is) {
            case View::Is::Running:
                if (session.asking || session.question) {
                    session.asking.reset();
                    session.question.reset();
                    ++session.changes;
                }
                return;
            case View::Is::Consent:
                if (!session.asking) {
                    std::vector<ostrel_core::agent::Change> kinds;
                    if (run->kind) kinds.push_back(python_cpp::change_of(*run->kind));
                    session.asking = asking_of(std::move(kinds), run->consent, running->code, 3);
                    ++session.changes;
                }
                return;
            case View::Is::Asking:
                if (!session.question || !python_cpp::same_question(*session.question, run->question)) {
                    session.question = ostrel_core::agent::ScriptQuestion{
                        run->question.prompt, run->question.options, true, run->question.default_text};
                    ++session.changes;
                }
                return;
            default: {
                tools::Answer result = python_cpp::ended(*run);
                const ostrel_core::paths::Path path = running->path;
                // A run allowed no change, and allowed none at its calls, changed nothing.
                if (!running->may_change) session.carrying = false;
                if (core.scripts) (void)core.scripts->take(path);
                answer_tool(std::move(result));
                return;
            }
        }
    }
    if (const auto* reading = pending->get<pending::GitReading>()) {
        ostrel_core::git::ReadAnswer answer = core.git_take_read(reading->ticket);
        if (answer.kind == ostrel_core::git::ReadAnswer::NotYet) return;
        answer_tool(answer.kind == ostrel_core::git::ReadAnswer::Answer
                        ? tools::Answer::result(std::move(answer.text))
                        : tools::Answer::failure(std::move(answer.text)));
        return;
    }
    if (const auto* running = pending->get<pending::GitRunning>()) {
        const std::uint64_t id = running->op;
        const bool doing = core.git_doing() != ostrel_core::git::op::none;
        if (core.git && core.git->op() == id && doing) return;
        if (core.git && core.git->outcome_op() == id) {
            const ostrel_core::git::Report* report = core.git_outcome();
            if (report == nullptr) {
                answer_tool(tools::Answer::failure("Nothing is known of how it ended."));
                return;
            }
            tools::Told told = tools::git_outcome(*report);
            answer_tool(tools::Answer{std::move(told.text), told.error});
            return;
        }
        answer_tool(
            tools::Answer::failure("Nothing is known of how it ended: the repository is no longer the one "
                                   "it was asked of, or git stopped working."));
    }
}

}  // namespace ostrel_agent
