// The one-off questions the git service asks the model, apart from the chat: each on a thread of its own
// ("ostrel-ag-ask"), looked at only without waiting.
#include "ostrel_agent/provider/once.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent {

using ostrel_core::agent::OnceResult;
using ostrel_core::agent::OnceTicket;
using ostrel_core::agent::Refusal;

std::expected<OnceTicket, Refusal> Agent::ask_once(ostrel_core::app::Core& core, std::string preamble,
                                                   std::string question) {
    if (!set_up() || std::holds_alternative<Silent>(reach)) return std::unexpected(Refusal::ForGood);
    if (key_reader) return std::unexpected(Refusal::ForNow);
    const OnceTicket ticket = ++once_ticket;
    auto [sender, receiver] = http::channel<std::expected<std::string, provider::Failure>>();
    http::HttpAdapter adapter(turn_options.http);
    auto body = [sender = std::move(sender), endpoint = endpoint_, key = std::string(key_.view()), adapter,
                 preamble = std::move(preamble), question = std::move(question),
                 plain_http = turn_options.plain_http, ticker = turn_options.ticker,
                 wake = core.wake]() mutable {
        pthread_setname_np(pthread_self(), "ostrel-ag-ask");
        sender.send(provider::once(endpoint, key, std::move(adapter), preamble, question, plain_http,
                                   ticker ? *ticker : llm::system_ticker()));
        if (wake) wake();
    };
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        // The sender went with the body: the question reads as one that could not be started.
    }
    once.push_back(Once{ticket, std::move(receiver), std::move(adapter)});
    return ticket;
}

std::optional<OnceResult> Agent::take_once(OnceTicket ticket) {
    const auto it = std::ranges::find_if(once, [&](const Once& o) { return o.ticket == ticket; });
    if (it == once.end()) return std::nullopt;
    auto polled = it->result.receive_for(std::chrono::nanoseconds(0));
    if (!polled.item && !polled.closed) return std::nullopt;
    it->http.shut_down();
    OnceResult result =
        std::unexpected(std::string(ostrel_core::i18n::tr("The request could not be started.")));
    if (polled.item) {
        if (*polled.item)
            result = std::move(**polled.item);
        else
            result = std::unexpected(std::move(polled.item->error().text));
    }
    once.erase(it);
    return result;
}

void Agent::drop_once(OnceTicket ticket) {
    std::erase_if(once, [&](const Once& o) {
        if (o.ticket != ticket) return false;
        o.http.shut_down();
        return true;
    });
}

}  // namespace ostrel_agent
