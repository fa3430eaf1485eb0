// The background requests behind the agent's settings and its context summaries: where the model listing
// and the connection test stand, the test's request, and the summary's request. The requests run on the
// thread of an `Asked`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_agent/ask/asked.hpp"
#include "ostrel_agent/provider/list.hpp"
#include "ostrel_agent/provider/provider.hpp"

namespace ostrel_agent::ask {

// The model listing the models picker shows.
struct Models {
    enum class Is : std::uint8_t { Closed, Loading, Listed, Failed };
    Is is = Is::Closed;
    std::vector<provider::ModelInfo> models;  // Listed
    std::string text;                         // Failed: why
};

// The connection test the agent settings show.
struct Tested {
    enum class Is : std::uint8_t { Untested, Testing, Passed, Failed };
    Is is = Is::Untested;
    std::string text;  // Passed or Failed
};

using Listed = std::vector<provider::ModelInfo>;

// The connection test: one request, not streamed, asking the model to call the tool `ping`. Any tool call
// passes ("The endpoint answers, and the model calls tools."); an answer without one fails.
Result<std::string> connection_test(const provider::Endpoint& endpoint, const std::string& key,
                                    http::HttpAdapter adapter, const provider::PlainHttp& plain_http);

// The summary of `conversation` (the older turns as Markdown): the model's answer trimmed; an empty one is
// the failure "The model gave no summary.".
Result<std::string> summary(const provider::Endpoint& endpoint, const std::string& key,
                            http::HttpAdapter adapter, std::string_view conversation,
                            const provider::PlainHttp& plain_http, const llm::Ticker& ticker);

}  // namespace ostrel_agent::ask
