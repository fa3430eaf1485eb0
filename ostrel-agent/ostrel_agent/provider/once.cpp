/*
 * Sends single requests and gives back their result in one piece. once() builds a request from a
 * preamble and a question, adds the endpoint's effort and hands it to answer(), which streams the
 * reply to its end and returns the trimmed text. whole() goes straight to the protocol client and
 * returns the full reply without streaming.
 */
#include "ostrel_agent/provider/once.hpp"

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::provider {

std::expected<std::string, Failure> once(const Endpoint& endpoint, const std::string& key,
                                         http::HttpAdapter adapter, const std::string& preamble,
                                         const std::string& question, const PlainHttp& plain_http,
                                         const llm::Ticker& ticker) {
    llm::CompletionRequest request;
    request.system = preamble;
    request.messages.push_back(llm::Message::user_text(question));
    // The effort is added here because answer() sends its request as it stands; a caller that goes
    // to answer() directly has to apply with_effort itself.
    return answer(endpoint, key, std::move(adapter), with_effort(std::move(request), endpoint),
                  ostrel_core::i18n::tr("The model gave no answer."), plain_http, ticker);
}

std::expected<std::string, Failure> answer(const Endpoint& endpoint, const std::string& key,
                                           http::HttpAdapter adapter, const llm::CompletionRequest& request,
                                           std::string_view empty, const PlainHttp& plain_http,
                                           const llm::Ticker& ticker) {
    auto client = model(endpoint, key, std::move(adapter), plain_http, ticker);
    auto stream = client->open(request);
    if (!stream) return std::unexpected(failure(stream.error()));
    // The fragments are dropped: the loop drains the stream and stops at the first error, and the
    // text is taken from the finished message afterwards.
    while (auto fragment = stream->next()) {
        if (!*fragment) return std::unexpected(failure(fragment->error()));
    }
    auto finished = stream->finish();
    if (!finished) return std::unexpected(failure(finished.error()));
    // Kept in a named string because the trimmed view below points into it.
    const std::string text = finished->message.text();
    const std::string_view trimmed = ostrel_core::text::trim(text);
    if (trimmed.empty()) return std::unexpected(Failure{std::string(empty)});
    return std::string(trimmed);
}

std::expected<llm::Finished, Failure> whole(const Endpoint& endpoint, const std::string& key,
                                            http::HttpAdapter adapter, const llm::CompletionRequest& request,
                                            const PlainHttp& plain_http) {
    // This path bypasses model(), which trims the name elsewhere, so it is trimmed here too.
    // Unlike answer(), a reply without text is no failure here.
    const std::string name(ostrel_core::text::trim(endpoint.model));
    std::expected<llm::Finished, llm::Failed> got =
        endpoint.kind == Endpoint::Kind::Anthropic
            ? anthropic(endpoint, key, std::move(adapter), plain_http).complete(request, name)
            : openai(endpoint, key, std::move(adapter), plain_http).complete(request, name);
    if (!got) return std::unexpected(failure(got.error()));
    return std::move(*got);
}

}  // namespace ostrel_agent::provider
