#include "ostrel_agent/provider/once.hpp"

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::provider {

std::expected<std::string, Failure> once(const Endpoint& endpoint, const std::string& key,
                                         http::HttpAdapter adapter, const std::string& preamble,
                                         const std::string& question, const PlainHttp& plain_http,
                                         const llm::Ticker& ticker) {
    auto client = model(endpoint, key, std::move(adapter), plain_http, ticker);
    llm::CompletionRequest request;
    request.system = preamble;
    request.messages.push_back(llm::Message::user_text(question));
    auto stream = client->open(with_effort(std::move(request), endpoint));
    if (!stream) return std::unexpected(failure(stream.error()));
    while (auto fragment = stream->next()) {
        if (!*fragment) return std::unexpected(failure(fragment->error()));
    }
    auto finished = stream->finish();
    if (!finished) return std::unexpected(failure(finished.error()));
    const std::string text = finished->message.text();
    const std::string_view answer = ostrel_core::text::trim(text);
    if (answer.empty())
        return std::unexpected(Failure{std::string(ostrel_core::i18n::tr("The model gave no answer."))});
    return std::string(answer);
}

}  // namespace ostrel_agent::provider
