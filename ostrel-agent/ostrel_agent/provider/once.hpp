// One question to the model apart from the chat: a single completion request without tools, the question
// as the user's message and a preamble as its system text. Runs on the thread of the request.
#pragma once

#include <expected>
#include <string>

#include "ostrel_agent/provider/provider.hpp"

namespace ostrel_agent::provider {

// The answer trimmed of white space; an empty answer is the failure "The model gave no answer.", an error of
// the client its failure.
std::expected<std::string, Failure> once(const Endpoint& endpoint, const std::string& key,
                                         http::HttpAdapter adapter, const std::string& preamble,
                                         const std::string& question, const PlainHttp& plain_http = {},
                                         const llm::Ticker& ticker = llm::system_ticker());

}  // namespace ostrel_agent::provider
