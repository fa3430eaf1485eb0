// The question that comes before the agent's Python code runs: which kinds of change the code can make, so
// that the user is asked for them first. One completion request without tools; runs on a thread of its own.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/provider/provider.hpp"

namespace ostrel_agent::provider {

// The classifier's instructions, word for word.
extern const std::string_view CLASSIFY_PREAMBLE;

// The code as the classifier's question: fenced as python.
std::string classify_question(std::string_view code);

// The kinds the code can make, or the failure: "the classification could not be read" for an answer
// without a valid "changes" list.
std::expected<std::vector<ostrel_core::agent::Change>, Failure> classify(
    const Endpoint& endpoint, const std::string& key, http::HttpAdapter adapter, const std::string& code,
    const PlainHttp& plain_http = {}, const llm::Ticker& ticker = llm::system_ticker());

}  // namespace ostrel_agent::provider
