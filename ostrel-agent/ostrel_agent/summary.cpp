// Context summaries: the older turns summarised by the model in a request of their own, the conversation the
// model sees replaced by that summary, and the note in the transcript where it begins to stand in for them.
#include <algorithm>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

// What the model sees in place of the older turns (for the model, not translated).
constexpr std::string_view kSummaryLead =
    "[What was said so far in this conversation, summarised to save room:]\n\n";

}  // namespace

bool Agent::summarise(std::optional<std::string> message, std::size_t up_to, ostrel_core::app::Core& core,
                      bool recorded) {
    namespace i18n = ostrel_core::i18n;
    const std::size_t from = session.summarised;
    std::vector<Item> range;
    if (from <= up_to && up_to <= session.items.size())
        range.assign(session.items.begin() + static_cast<std::ptrdiff_t>(from),
                     session.items.begin() + static_cast<std::ptrdiff_t>(up_to));
    std::string text = markdown_of(range);
    const std::size_t before = session.history.size() - (recorded && !session.history.empty() ? 1 : 0);
    if (ostrel_core::text::trim(text).empty() || before < 2) return false;
    if (session.summary) {
        text = "## " + std::string(i18n::tr("Summary of what was said before")) + "\n\n" + *session.summary +
               "\n\n" + text;
    }
    auto work = [endpoint = asked_endpoint(), key = key_asked(core.wake), text = std::move(text),
                 plain_http = turn_options.plain_http,
                 ticker = turn_options.ticker](http::HttpAdapter adapter) -> ask::Result<std::string> {
        const auto now = key(adapter);
        if (!now) return std::unexpected(turn::unsent_failure(now.error()));
        return ask::summary(endpoint, *now, std::move(adapter), text, plain_http,
                            ticker ? *ticker : llm::system_ticker());
    };
    compacting.reset();
    compacting = Compacting{
        std::move(message),
        ask::Asked<std::string>::ask(std::move(work), turn_options.http, core.wake, turn_options.spawn),
        up_to, recorded};
    session.phase = Phase{Phase::Is::Working, {}};
    ++session.changes;
    return true;
}

void Agent::take_in_summary(ostrel_core::app::Core& core) {
    namespace i18n = ostrel_core::i18n;
    if (!compacting) return;
    auto ended = compacting->request.poll();
    if (!ended) return;
    // Dropped last, which closes the request's connections.
    Compacting done = std::move(*compacting);
    compacting.reset();
    const std::size_t at = std::min(done.upto, session.items.size());
    if (ended->result) {
        std::string note;
        if (*ended->result) {
            std::string& summary = **ended->result;
            std::optional<llm::Message> waiting;
            if (done.recorded && !session.history.empty()) waiting = std::move(session.history.back());
            session.context = turn::estimate(summary);
            session.history.clear();
            session.history.push_back(llm::Message::user_text(std::string(kSummaryLead) + summary));
            session.marks.clear();
            if (waiting) {
                // The message that waited goes on after the summary, its item where it was.
                session.marks.push_back(Mark{at, session.history.size()});
                session.history.push_back(std::move(*waiting));
                session.context = turn::estimate(summary) + turn::estimate(sent);
            }
            session.summary = std::move(summary);
            session.usage = turn::Usage{};
            session.summarised = at + 1;
            note = i18n::tr(
                "The older turns were summarised to make room. The model goes on from the summary; what was "
                "said stays to be read here.");
        } else {
            note = std::string(i18n::tr("The older turns could not be summarised:")) + " " +
                   ended->result->error().text;
        }
        session.items.insert(session.items.begin() + static_cast<std::ptrdiff_t>(at),
                             Item{item::Note{std::move(note)}});
        for (Mark& mark : session.marks) {
            if (mark.item >= at) ++mark.item;
        }
        touched(at);
    }
    ++session.changes;
    dirty = true;
    if (done.recorded) {
        start_turn(core);
    } else if (done.message) {
        begin(std::move(*done.message), core);
    } else {
        session.phase = Phase{};
        // Messages typed while the summary was made are sent now, the oldest first.
        (void)next_queued(core);
    }
}

bool Agent::retry_overflow(ostrel_core::app::Core& core) {
    const Mark last = session.marks.back();
    std::vector<llm::Message> history = session.history;
    std::vector<Mark> marks = session.marks;
    // The user's message stays in the history, with its mark: only what its turn added goes.
    if (session.history.size() > last.history)
        session.history.erase(session.history.begin() + static_cast<std::ptrdiff_t>(last.history) + 1,
                              session.history.end());
    const bool recorded = session.history.size() > last.history;
    if (!recorded) session.marks.pop_back();
    if (summarise(recorded ? std::nullopt : std::optional<std::string>(sent), last.item, core, recorded)) {
        retried = true;
        turn.reset();
        session.partial.clear();
        session.open.reset();
        return true;
    }
    session.history = std::move(history);
    session.marks = std::move(marks);
    return false;
}

}  // namespace ostrel_agent
