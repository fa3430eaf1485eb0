// Where an endpoint and its key become the language-model client, and where the client's errors become
// the agent's own `Failure`. Every request of the agent goes through the completion model made here.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/llm/anthropic.hpp"
#include "ostrel_agent/llm/openai.hpp"
#include "ostrel_core/agent/panel.hpp"

namespace ostrel_agent::provider {

using ostrel_core::agent::Endpoint;

// A failed request as the agent shows and handles it.
struct Failure {
    std::string text;
    bool gone = false;      // the endpoint gave no answer (the connection failed or broke, or it went silent)
    bool overflow = false;  // the endpoint refused the request as too long for the model's context
    friend bool operator==(const Failure&, const Failure&) = default;
};

// The base URLs a key may be sent to over plain http although their host is no loopback address.
using PlainHttp = std::vector<std::string>;

// The completion model every request goes through, whatever the endpoint's kind.
class CompletionModel {
  public:
    virtual ~CompletionModel() = default;
    virtual std::expected<llm::ReplyStream, llm::Failed> open(const llm::CompletionRequest& request) = 0;
    [[nodiscard]] virtual const std::string& name() const = 0;
};

// The completion model of the endpoint's kind for its model (trimmed). `ticker` measures how long a stream
// was silent; it must outlive the model.
std::shared_ptr<CompletionModel> model(const Endpoint& endpoint, const std::string& key,
                                       http::HttpAdapter adapter, const PlainHttp& plain_http = {},
                                       const llm::Ticker& ticker = llm::system_ticker());
// The OpenAI-compatible client: "authorization: Bearer {key}" only with a key.
llm::OpenAiClient openai(const Endpoint& endpoint, const std::string& key, http::HttpAdapter adapter,
                         const PlainHttp& plain_http = {}, const llm::Ticker& ticker = llm::system_ticker());
// The Anthropic client: the dialect of Anthropic's own API when the base URL names its host, else the one
// of the servers that copy the protocol.
llm::AnthropicClient anthropic(const Endpoint& endpoint, const std::string& key, http::HttpAdapter adapter,
                               const PlainHttp& plain_http = {},
                               const llm::Ticker& ticker = llm::system_ticker());

// The request with the endpoint's reasoning effort in it.
llm::CompletionRequest with_effort(llm::CompletionRequest request, const Endpoint& endpoint);

// The failure the agent shows for an error of the client.
Failure failure(const llm::Failed& error);

// The wait before sending a refused request again, `attempt` counting the failures before (0 for the
// first): only for an endpoint busy (429, 503, 529) and attempts 0 to 3; the wait it asked for, else 2 s
// doubled per attempt (2, 4, 8, 16 s); at most 120 s. None: the request is not sent again.
std::optional<std::chrono::milliseconds> retry_wait(const llm::Failed& error, unsigned attempt);

// The kinds of change a classifier's answer names (the JSON object between its first "{" and last "}",
// its "changes" list), each once, in their order; none when the answer is not valid.
std::optional<std::vector<ostrel_core::agent::Change>> kinds_in(std::string_view answer);

// Why a non-empty key may not go to `base_url`: plain http to a host that is no loopback address, the base
// URL not being allowed in `plain_http`. None when it may.
std::optional<llm::Failed> key_in_the_clear(const std::string& base_url, const std::string& key,
                                            const PlainHttp& plain_http);

}  // namespace ostrel_agent::provider
