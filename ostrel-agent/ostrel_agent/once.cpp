// The one-off questions the git service asks the model, apart from the chat: each a background request of
// its own, looked at only without waiting.
#include "ostrel_agent/provider/once.hpp"

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent {

using ostrel_core::agent::OnceResult;
using ostrel_core::agent::OnceTicket;
using ostrel_core::agent::Refusal;

std::expected<OnceTicket, Refusal> Agent::ask_once(ostrel_core::app::Core& core, std::string preamble,
                                                   std::string question) {
    // ForGood is tested first, so an agent that is not set up never answers ForNow, even while a
    // key is still being read.
    if (!set_up() || std::holds_alternative<Silent>(reach)) return std::unexpected(Refusal::ForGood);
    if (key_reader) return std::unexpected(Refusal::ForNow);
    // Counted up before use, so each question gets a ticket of its own by which take_once and
    // drop_once find its entry.
    const OnceTicket ticket = ++once_ticket;
    // The work owns its endpoint, texts and options, as it runs after this call has returned and
    // must not reach back into the agent.
    auto work = [endpoint = endpoint_, key = key_asked(core.wake), preamble = std::move(preamble),
                 question = std::move(question), plain_http = turn_options.plain_http,
                 ticker = turn_options.ticker](http::HttpAdapter adapter) -> ask::Result<std::string> {
        // The key is asked for inside the work, so a failure to get it comes back as the request's
        // own failure.
        const auto now = key(adapter);
        if (!now) return std::unexpected(turn::unsent_failure(now.error()));
        return provider::once(endpoint, *now, std::move(adapter), preamble, question, plain_http,
                              ticker ? *ticker : llm::system_ticker());
    };
    once.push_back(Once{ticket, ask::Asked<std::string>::ask(std::move(work), turn_options.http, core.wake,
                                                             turn_options.spawn)});
    return ticket;
}

std::optional<OnceResult> Agent::take_once(OnceTicket ticket) {
    const auto it = std::ranges::find_if(once, [&](const Once& o) { return o.ticket == ticket; });
    if (it == once.end()) return std::nullopt;
    auto ended = it->request.poll();
    // Still running: the entry stays, and the same ticket can be asked again later.
    if (!ended) return std::nullopt;
    // The entry goes before the outcome is unpacked, so an answer or an error is handed out once;
    // after that the ticket finds nothing.
    once.erase(it);
    using ostrel_core::errors::Error;
    using ostrel_core::errors::ErrorKind;
    // Two layers: an empty outer result means the request never started, the inner one holds the
    // answer or the failure's text.
    if (!ended->result)
        return std::unexpected(Error::own(
            ErrorKind::Other, std::string(ostrel_core::i18n::tr("The request could not be started."))));
    if (!*ended->result)
        return std::unexpected(Error::own(ErrorKind::Other, std::move(ended->result->error().text)));
    return std::move(**ended->result);
}

void Agent::drop_once(OnceTicket ticket) {
    std::erase_if(once, [&](const Once& o) { return o.ticket == ticket; });
}

}  // namespace ostrel_agent
