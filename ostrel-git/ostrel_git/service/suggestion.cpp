// The commit-message suggestion: when one is due, the three steps that make it (the worker describes the
// changes, the agent is asked for a line, the answer is tidied), and what drops them. Every reading and
// every operation moves the input; an unchanged description shows the last line again without asking.
#include <chrono>

#include "ostrel_core/app/core.hpp"
#include "ostrel_git/service/git.hpp"
#include "ostrel_git/suggest/describe.hpp"
#include "ostrel_git/suggest/tidy.hpp"

namespace ostrel_git {

namespace op = ostrel_core::git::op;
using ostrel_core::effects::Effect;
using Redo = Suggest::Redo;

namespace {

// Typing rests this long before an automatic suggestion starts.
constexpr auto kSuggestRest = std::chrono::milliseconds(400);

}  // namespace

void Git::suggest(Core& core, bool forced) {
    const bool was = suggest_.setting;
    suggest_.setting = core.settings.git_suggest;
    if (was && !suggest_.setting) moved();
    if (forced) {
        moved();
        suggest_.redo = Redo::First;
    } else {
        suggest_.wanted = true;
    }
    begin(core);
}

void Git::unwanted() {
    if (!suggest_.wanted) return;
    suggest_.wanted = false;
    moved();
}

void Git::moved() {
    Suggest& s = suggest_;
    ++s.moves;
    ++s.asks;
    bool users_first = false;
    auto forget = [&](const Suggest::Start& start) {
        users_first = users_first || (start.forced && start.attempt == Redo::First);
    };
    if (s.step1) forget(*std::exchange(s.step1, std::nullopt));
    if (s.step2) forget(std::exchange(s.step2, std::nullopt)->start);
    if (s.step3) {
        s.dropped.push_back(s.step3->ticket);
        forget(std::exchange(s.step3, std::nullopt)->start);
    }
    if (s.shown.text) {
        s.shown.text.reset();
        ++rev_;
    }
    // A request of the user is made once more when the input moved under its first try.
    if (users_first) s.redo = Redo::Repeat;
    making();
}

void Git::making() {
    const Suggest& s = suggest_;
    const bool busy = s.step1 || s.step2 || s.step3 || s.redo != Redo::None;
    if (busy == s.shown.making) return;
    suggest_.shown.making = busy;
    ++rev_;
}

void Git::begin(Core& core) {
    Suggest& s = suggest_;
    const ostrel_core::git::Repo* repo = state_.repo();
    const bool settled = !due && !s.awaited && change.doing == op::none;
    const bool idle = !s.step1 && !s.step2 && !s.step3;
    if (!folder || repo == nullptr || repo->merging || repo->changes.entries.empty() || !idle || !settled) {
        // A request of the user lapses when there is nothing to suggest for.
        if (settled) s.redo = Redo::None;
        making();
        return;
    }
    Suggest::Start start{false, Redo::None, s.moves};
    if (const Redo redo = std::exchange(s.redo, Redo::None); redo != Redo::None) {
        start.forced = true;
        start.attempt = redo;
    } else if (!core.settings.git_suggest || !s.wanted || s.quiet_since || s.started_for == s.moves) {
        making();
        return;
    } else {
        s.started_for = s.moves;
    }
    work::Worker* w = worker(core.wake);
    if (w != nullptr) {
        ++s.asks;
        s.step1 = start;
        work::Job::Suggest job;
        job.reuse = !start.forced && s.last;
        job.fingerprint = s.last ? s.last->fingerprint : 0;
        job.root = *folder;
        job.inside = repo->inside;
        job.files = repo->changes.entries;
        job.head = head;
        job.epoch = epoch;
        job.seq = s.asks;
        w->jobs.send(work::Job{std::move(job)});
    }
    making();
}

void Git::described(work::Done::Described& d) {
    Suggest& s = suggest_;
    if (d.epoch != epoch || d.seq != s.asks || !s.step1) return;
    const Suggest::Start start = *std::exchange(s.step1, std::nullopt);
    ++rev_;
    // A description that failed ends the suggestion without a word.
    if (d.result) s.step2 = Suggest::Ready{std::move(d.result->text), d.result->fingerprint, start};
    making();
}

void Git::drive(Core& core, Instant now, bool watched, Effects& out) {
    Suggest& s = suggest_;
    const bool was = s.setting;
    s.setting = core.settings.git_suggest;
    if (was && !s.setting) moved();

    if (watched) s.quiet_since = now;
    if (s.quiet_since) {
        if (now - *s.quiet_since >= kSuggestRest) {
            s.quiet_since.reset();
        } else if (!due) {
            out.push_back(Effect::wake(*s.quiet_since + kSuggestRest - now));
        }
    }
    if (watched) moved();

    if (change.doing != op::none && change.doing != s.doing) moved();
    s.doing = change.doing;

    if (core.agent) {
        core.lend(&Core::agent, [&](ostrel_core::agent::Host& agent) { ask_agent(core, &agent); });
    } else {
        ask_agent(core, nullptr);
    }
    begin(core);
}

void Git::ask_agent(Core& core, ostrel_core::agent::Host* agent) {
    Suggest& s = suggest_;
    if (agent != nullptr) {
        for (const ostrel_core::agent::OnceTicket t : s.dropped) agent->drop_once(t);
        s.dropped.clear();
    }
    auto no_agent = [&](bool none) {
        if (s.shown.no_agent == none) return;
        s.shown.no_agent = none;
        ++rev_;
    };
    if (std::optional<Suggest::Ready> ready = std::exchange(s.step2, std::nullopt)) {
        const bool current = ready->start.moves == s.moves;
        const bool wanted = ready->start.forced || (core.settings.git_suggest && s.wanted);
        if (!current) {
            // The input moved since: dropped.
        } else if (!wanted) {
            moved();
        } else if (!ready->text) {
            // Nothing changed since the last description: its line is shown again.
            if (s.last && s.last->fingerprint == ready->fingerprint && s.last->text &&
                (s.shown.number != s.last->number || s.shown.text != s.last->text)) {
                s.shown.number = s.last->number;
                s.shown.text = s.last->text;
                ++rev_;
            }
        } else if (agent == nullptr) {
            no_agent(true);
        } else {
            auto asked = agent->ask_once(core, std::string(suggest::kInstruction), *ready->text);
            if (asked) {
                s.step3 = Suggest::Asked{*asked, ready->fingerprint, ready->start};
                no_agent(false);
            } else if (asked.error() == ostrel_core::agent::Refusal::ForNow) {
                s.step2 = std::move(ready);  // asked again at the next pump
            } else {
                no_agent(true);
            }
        }
    }
    if (s.step3 && agent != nullptr) {
        std::optional<ostrel_core::agent::OnceResult> answer = agent->take_once(s.step3->ticket);
        if (answer) {
            const Suggest::Asked asked = *std::exchange(s.step3, std::nullopt);
            ++rev_;
            // An error ends the suggestion without a word.
            if (*answer) {
                std::optional<std::string> line = suggest::tidy(**answer);
                if (line) {
                    ++s.made;
                    s.shown.number = s.made;
                    s.shown.text = line;
                }
                s.last = Suggest::Last{asked.fingerprint, s.made, std::move(line)};
            }
        }
    }
    making();
}

}  // namespace ostrel_git
