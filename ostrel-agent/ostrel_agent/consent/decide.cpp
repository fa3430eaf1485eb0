// The questions the agent puts to the user about the changes of its tool calls, and the user's decisions on
// them and replies to the questions of its own Python runs.
#include <algorithm>
#include <utility>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/script/script.hpp"

namespace ostrel_agent {

namespace decide_cpp {

namespace i18n = ostrel_core::i18n;
using ostrel_core::agent::Change;

std::vector<Change> edit_kinds(const tools::Edit& edit) {
    return {ostrel_core::script::is_script(edit.path) ? Change::EditScript : Change::Edit};
}

std::optional<ostrel_core::paths::Path> folder_of(const ostrel_core::app::Core& core) {
    const auto* folder = core.vault.folder();
    return folder ? std::optional(*folder) : std::nullopt;
}

// An edit of the agent's own instructions is asked every time: yes or no only.
std::uint8_t edit_offers(const tools::Edit& edit) {
    // The numbers are the levels `decide` takes: 0 refuses, 1 is yes for this once, 2 for the
    // session, 3 for always. A top of 1 therefore leaves nothing that could be remembered.
    return edit.always_asks ? 1 : 3;
}

}  // namespace decide_cpp

ostrel_core::agent::Asking asking_of(std::vector<ostrel_core::agent::Change> kinds, std::string_view title,
                                     std::string_view text, std::uint8_t offers) {
    return {decide_cpp::i18n::visible(title), decide_cpp::i18n::visible_text(text), std::move(kinds), offers};
}

void Agent::ask(tools::Edit edit) {
    // The question is built while `edit` is still whole; the last line moves it into `pending`.
    session.asking =
        asking_of(decide_cpp::edit_kinds(edit), edit.what(), edit.change(), decide_cpp::edit_offers(edit));
    ++session.changes;
    pending = Pending{pending::EditAsked{std::move(edit)}};
}

// Puts the same question as `ask` with a warning before the change, but with a top of 1, so a yes
// covers this edit alone. The separate pending type makes `decide` go on with `write` instead of
// `apply`.
void Agent::unsure(tools::Edit edit, std::string_view reason) {
    namespace i18n = decide_cpp::i18n;
    const std::string warning = i18n::fill(i18n::tr("Git could not be asked whether this file is in a merge "
                                                    "conflict ({}). If it is, this edit may take away one "
                                                    "of its sides."),
                                           {reason});
    session.asking =
        asking_of(decide_cpp::edit_kinds(edit), edit.what(), warning + "\n\n" + edit.change(), 1);
    ++session.changes;
    pending = Pending{pending::EditUnsure{std::move(edit)}};
}

// Works in two steps: the level is first recorded as a permission for the kinds asked about, then
// the pending call is carried out or refused by its type. A permission stays recorded even when no
// call is pending any more.
void Agent::decide(ostrel_core::app::Core& core, std::uint8_t level, ostrel_core::vault::write::Docs& docs,
                   ostrel_core::effects::Effects& out) {
    namespace i18n = decide_cpp::i18n;
    // Taking the question out makes a second decision on it find none and do nothing.
    std::optional<ostrel_core::agent::Asking> asked = std::exchange(session.asking, std::nullopt);
    if (!asked) return;
    ++session.changes;
    // Lowers a level the question did not offer: 3 on a push, whose top is 2, counts as 2, and 3
    // on an unsure edit counts as 1.
    level = std::min(level, asked->top);
    allowed.follow(decide_cpp::folder_of(core));
    if (level == 2) {
        for (const allow::Change kind : asked->kinds) {
            if (std::ranges::find(allowed.session, kind) == allowed.session.end())
                allowed.session.push_back(kind);
        }
    } else if (level == 3) {
        for (const allow::Change kind : asked->kinds) {
            // A remote git change is not stored for always, even when it is one of several kinds
            // in the question; it holds for the session.
            if (kind == allow::Change::GitRemote) {
                if (std::ranges::find(allowed.session, kind) == allowed.session.end())
                    allowed.session.push_back(kind);
                continue;
            }
            // A failed save is only reported: the loop goes on to the next kind and the call below
            // is still carried out.
            if (auto saved = allowed.set_always(kind, true); !saved) {
                out.push_back(ostrel_core::effects::Effect::failed(
                    std::nullopt, i18n::fill(i18n::tr("What the agent is always allowed could not be saved "
                                                      "({}). It holds until the app is closed."),
                                             {saved.error().text()})));
            }
        }
    }
    // Empties `pending` before the call is acted on; the two branches that go on waiting have to
    // put the call back themselves.
    std::optional<Pending> call = std::exchange(pending, std::nullopt);
    const auto refuse = [&] { answer_tool(tools::Answer::failure(std::string(REFUSED))); };
    if (!call) {
        refresh();
        return;
    }
    if (auto* edit = call->get<pending::EditAsked>()) {
        if (level == 0)
            refuse();
        else
            apply(core, std::move(edit->edit), true, docs, out);
    } else if (auto* python = call->get<pending::PythonAsked>()) {
        if (level == 0)
            refuse();
        else
            start(std::move(python->code), std::move(python->asked), core);
    } else if (auto* doubt = call->get<pending::EditUnsure>()) {
        if (level == 0)
            refuse();
        else
            write(core, doubt->edit, true, docs, out);
    } else if (auto* git = call->get<pending::GitAsked>()) {
        if (level == 0) {
            // A refused plan does not reach `run_git`, so its ticket is handed to `drop_reads`
            // here.
            if (git->plan) drop_reads.push_back(*git->plan);
            refuse();
        } else {
            run_git(std::move(git->change), git->plan, std::move(git->standing), core, docs, out);
        }
    } else if (auto* run = call->get<pending::PythonRunning>()) {
        // `run` points into `call`, which is moved away two lines on, so the path is copied and
        // `may_change` is set before that.
        const ostrel_core::paths::Path path = run->path;
        if (level >= 1) run->may_change = true;
        pending = std::move(call);
        // The host gets 0, 1 or 2: level 3 is passed on as 2, since its lasting part was already
        // recorded above.
        const std::uint8_t choice = level >= 2 ? 2 : level;
        core.lend(&ostrel_core::app::Core::scripts,
                  [&](ostrel_core::script::Host& host) { host.decide(core, path, choice, docs, out); });
        watch(core);
    } else {
        // Still waiting for an outside answer: the call goes on as it was.
        pending = std::move(call);
    }
    refresh();
}

void Agent::answer(ostrel_core::app::Core& core, std::string reply, ostrel_core::vault::write::Docs& docs,
                   ostrel_core::effects::Effects& out) {
    // The question is taken away in any case, but the reply goes to the host only when a question
    // was open and a Python run is the pending call; otherwise it is dropped.
    const bool asked = std::exchange(session.question, std::nullopt).has_value();
    const auto* run = pending ? pending->get<pending::PythonRunning>() : nullptr;
    if (asked && run != nullptr) {
        ++session.changes;
        const ostrel_core::paths::Path path = run->path;
        core.lend(&ostrel_core::app::Core::scripts, [&](ostrel_core::script::Host& host) {
            host.answer(core, path, std::move(reply), docs, out);
        });
        watch(core);
    }
    refresh();
}

}  // namespace ostrel_agent
