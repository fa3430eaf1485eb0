// The chat's turn cycle: a message sent, queued or started (with a summary first when the context is nearly
// full), the turn begun on its worker, the pump that drains what the worker sends up, the end of a round,
// failures, the deadline and the end of a turn.
#include <algorithm>
#include <iterator>
#include <utility>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/message/message.hpp"
#include "ostrel_agent/store/store.hpp"
#include "ostrel_agent/tools/bounded.hpp"
#include "ostrel_agent/turn/preamble.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

namespace i18n = ostrel_core::i18n;
using ostrel_core::app::Core;

constexpr std::chrono::seconds kTurnLimit{1800};
constexpr std::chrono::seconds kCheckAfterSilence{15};
constexpr std::size_t kPerPump = 1000;
// What the model is told when a turn goes on after a summary made room (for the model, not translated).
constexpr std::string_view kGoOn =
    "[The conversation above was summarised to make room. Go on with what you were doing for the user.]";
constexpr std::string_view kTooFull =
    "The conversation fills the model's context, and there is nothing older to summarise. Start a new "
    "session.";

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// How an answered call ended. An error after the carrying out began leaves it not known whether it was
// done (a run or a git change may have failed part way), but for an edit: it is written whole or not at all.
Outcome outcome_of(const ToolUse& use, const tools::Answer& answer) {
    if (!answer.error) return Outcome::Done;
    if (answer.text == REFUSED) return Outcome::Refused;
    if (use.carried && use.name != "edit") return Outcome::NotKnown;
    return Outcome::NotDone;
}

}  // namespace

bool summary_due(std::uint64_t context, std::uint64_t message, std::uint64_t limit) {
    const std::uint64_t filled = add_saturating(context, message);
    // limit × 80 fits easily: a context size has 32 bits.
    if (filled > UINT64_MAX / 100) return true;
    return filled * 100 >= limit * 80;
}

bool Agent::send_with(std::string_view text, const std::optional<ostrel_core::paths::Path>& open,
                      std::optional<std::uint64_t> line, std::string_view selection, Core& core) {
    const std::string_view typed = ostrel_core::text::trim(text);
    if (typed.empty() || !ready()) return false;
    std::string message = message::compose(core.vault, typed, open, line, selection);
    // Behind the messages that wait, whatever runs: none typed later goes before them.
    if (!turn && !compacting && queue.empty()) {
        next_message(std::string(typed), std::move(message), core);
    } else {
        session.queued.emplace_back(typed);
        queue.push_back(std::move(message));
        ++session.changes;
        if (!turn && !compacting) next_queued(core);
    }
    refresh();
    return true;
}

bool Agent::next_queued(Core& core) {
    if (queue.empty() || session.queued.empty()) return false;
    std::string text = std::move(session.queued.front());
    std::string message = std::move(queue.front());
    session.queued.erase(session.queued.begin());
    queue.erase(queue.begin());
    next_message(std::move(text), std::move(message), core);
    return true;
}

void Agent::give_back() {
    queue.clear();
    if (session.queued.empty()) return;
    // Dropped from the queue, but not lost: the texts go back to the one who typed them, in the order typed.
    std::ranges::move(session.queued, std::back_inserter(unsent));
    session.queued.clear();
    ++session.changes;
}

void Agent::next_message(std::string text, std::string message, Core& core) {
    const std::uint64_t m = turn::estimate(message);
    const bool first = session.id.empty();
    if (first) {
        session.id = store::new_id();
        session.title = title_of(text);
    }
    const auto* folder = core.vault.folder();
    session.folder = folder ? std::optional(*folder) : std::nullopt;
    const std::size_t user_at = session.items.size();
    session.items.push_back(Item{item::User{std::move(text)}});
    // Sessions are kept in the vault's data: without one this chat is lost at the end, so the user is told.
    if (first && !session.folder)
        session.items.push_back(
            Item{item::Note{std::string(i18n::tr("This chat is not kept: no vault is open."))}});
    session.phase = Phase{Phase::Is::Working, {}};
    ++session.changes;
    const bool due = summary_due(session.context, m, endpoint_.context());
    // In the history from now on, also while a summary is made first: whatever ends that summary, the
    // message is neither lost nor taken for the one before it.
    record(std::move(message));
    if (due && summarise(std::nullopt, user_at, core, true)) return;
    start_turn(core);
}

void Agent::begin(std::string message, Core& core) {
    record(std::move(message));
    start_turn(core);
}

void Agent::record(std::string message) {
    std::size_t user_at = 0;
    for (std::size_t i = session.items.size(); i-- > 0;) {
        if (std::holds_alternative<item::User>(session.items[i])) {
            user_at = i;
            break;
        }
    }
    session.marks.push_back(Mark{user_at, session.history.size()});
    session.context = add_saturating(session.context, turn::estimate(message));
    session.history.push_back(llm::Message::user_text(message));
    sent = std::move(message);
}

void Agent::start_turn(Core& core) {
    session.phase = Phase{Phase::Is::Working, {}};
    provider::Endpoint endpoint = endpoint_;
    if (model) endpoint.model = *model;
    auto wake = [wake = core.wake] {
        if (wake) wake();
    };
    turn = turn::Turn::start(endpoint, std::string(key_.view()), session.history, turn::preamble(core),
                             turn::git_offered(core), std::move(wake), turn_options);
    deadline.reset();
    dirty = true;
}

void Agent::take_turn(Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
                      ostrel_core::effects::Effects& out) {
    for (std::size_t taken = 0; turn && !pending; ++taken) {
        // A burst of fragments is taken in over several ticks, so that the screen is drawn between them.
        if (taken == kPerPump) {
            out.push_back(ostrel_core::effects::Effect::wake(std::chrono::nanoseconds(0)));
            return;
        }
        auto polled = turn->up.receive_for(std::chrono::nanoseconds(0));
        if (polled.item) {
            take_up(std::move(*polled.item), core, now, docs);
        } else {
            if (polled.closed)
                failed(provider::Failure{std::string(i18n::tr("The turn ended unexpectedly.")), false, false},
                       now, core);
            return;
        }
    }
}

void Agent::take_up(turn::Up up, Core& core, Instant now, ostrel_core::vault::write::Docs& docs) {
    std::visit(Overloaded{
                   [&](turn::Up::Text& t) {
                       session.partial += t.text;
                       grow(t.text, false);
                   },
                   [&](turn::Up::Thinking& t) { grow(t.text, true); },
                   [&](turn::Up::Call& c) {
                       if (c.reply) session.open = OpenRound{std::move(*c.reply), std::move(c.calls), {}};
                       session.items.push_back(Item{ToolUse{c.name, c.args, std::nullopt}});
                       ++session.changes;
                       dispatch(core, docs, c.name, c.args);
                   },
                   [&](turn::Up::Round& r) { take(r.usage, std::move(r.messages)); },
                   [&](turn::Up::Busy& b) { session.busy(b.wait); },
                   [&](turn::Up::Done&) {
                       end_turn(Phase{});
                       (void)next_queued(core);
                   },
                   [&](turn::Up::Full&) {
                       // Everything so far is summarised and the turn goes on from the summary.
                       turn.reset();
                       if (!summarise(std::string(kGoOn), session.items.size(), core))
                           end_turn(Phase{Phase::Is::Failed, std::string(i18n::tr(kTooFull))});
                   },
                   [&](turn::Up::Failed& f) { failed(f.failure, now, core); },
               },
               up.what);
}

void Agent::take(const turn::Usage& usage, std::vector<llm::Message> messages) {
    session.take_round(usage, std::move(messages));
    retried = false;
    reach = Answers{};
    dirty = true;
}

void Agent::failed(const provider::Failure& failure, Instant now, Core& core) {
    if (failure.overflow && !session.marks.empty() && !retried && retry_overflow(core)) return;
    std::string text =
        failure.text.empty() ? std::string(i18n::tr("The endpoint did not answer.")) : failure.text;
    end_turn(Phase{Phase::Is::Failed, text});
    if (failure.gone) {
        reach = Silent{std::move(text)};
        next_check = now + kCheckAfterSilence;
    }
}

void Agent::grow(std::string_view text, bool thinking) {
    const bool joins =
        !session.items.empty() && (thinking ? std::holds_alternative<item::Thinking>(session.items.back())
                                            : std::holds_alternative<item::Text>(session.items.back()));
    session.grow(text, thinking);
    // The views' record grows along with the transcript instead of copying the whole item again.
    if (joins && stale_ >= session.items.size() && view_.items.size() == session.items.size())
        view_.items.back().text.append(text);
    else
        touched(session.items.size() - 1);
}

void Agent::answer_tool(tools::Answer answer) {
    answer.text = tools::bounded(std::move(answer.text));
    pending.reset();
    const bool carried = std::exchange(session.carrying, false);
    session.asking.reset();
    session.question.reset();
    for (std::size_t i = session.items.size(); i-- > 0;) {
        auto* use = std::get_if<ToolUse>(&session.items[i]);
        if (!use || use->result) continue;
        use->result =
            answer.error
                ? std::optional<std::expected<std::string, std::string>>(std::unexpected(answer.text))
                : std::optional<std::expected<std::string, std::string>>(answer.text);
        use->carried = carried;
        use->outcome = outcome_of(*use, answer);
        touched(i);
        break;
    }
    ++session.changes;
    dirty = true;
    session.answered(answer.text, answer.error);
    if (!turn) return;
    turn->answers.send(turn::Answer{std::move(answer.text), answer.error});
}

void Agent::carry_out() {
    session.carrying = true;
    dirty = true;
    (void)persist();
}

void Agent::watch_deadline(Instant now) {
    if (!turn && !compacting) return;
    if (session.asking || session.question) {
        deadline.reset();
        return;
    }
    if (!deadline) deadline = now + kTurnLimit;
    if (now >= *deadline) {
        end_turn(Phase{
            Phase::Is::Failed,
            i18n::fill(
                i18n::tr("Stopped: the turn took longer than {} minutes."),
                {std::to_string(std::chrono::duration_cast<std::chrono::minutes>(kTurnLimit).count())})});
    }
}

void Agent::end_turn(Phase phase) {
    turn.reset();
    compacting.reset();
    dirty = true;
    // A Python run or git read the abandoned call started is let go at the next pump.
    drop_pending();
    for (std::size_t i = 0; i < session.items.size(); ++i) {
        const auto* use = std::get_if<ToolUse>(&session.items[i]);
        if (use && !use->result) {
            touched(i);
            break;
        }
    }
    // A cut answer takes its mark.
    for (std::size_t i = session.items.size(); i-- > 0;) {
        if (std::holds_alternative<item::Text>(session.items[i])) {
            touched(i);
            break;
        }
    }
    // A turn that did not end with its answer (stopped, failed, cut off, out of time) sends nothing that
    // waited for it: the messages go back to the message prompt, before anything typed after them.
    if (phase.is != Phase::Is::Idle) give_back();
    session.end(std::move(phase));
}

}  // namespace ostrel_agent
