// Single requests to the model apart from the chat, each on the thread of its request: a question with a
// preamble, any request whose answer is wanted as one text, and a request whose whole reply is read
// without streaming.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrel_agent/provider/provider.hpp"

namespace ostrel_agent::provider {

// The answer trimmed of white space; an empty answer is the failure "The model gave no answer.", an error of
// the client its failure.
std::expected<std::string, Failure> once(const Endpoint& endpoint, const std::string& key,
                                         http::HttpAdapter adapter, const std::string& preamble,
                                         const std::string& question, const PlainHttp& plain_http = {},
                                         const llm::Ticker& ticker = llm::system_ticker());

// The text of the answer to `request` as it stands (streamed, read to its end), trimmed of white space; an
// empty answer is the failure of the text `empty`, an error of the client its failure.
std::expected<std::string, Failure> answer(const Endpoint& endpoint, const std::string& key,
                                           http::HttpAdapter adapter, const llm::CompletionRequest& request,
                                           std::string_view empty, const PlainHttp& plain_http = {},
                                           const llm::Ticker& ticker = llm::system_ticker());

// The reply to `request` sent without streaming, read whole.
std::expected<llm::Finished, Failure> whole(const Endpoint& endpoint, const std::string& key,
                                            http::HttpAdapter adapter, const llm::CompletionRequest& request,
                                            const PlainHttp& plain_http = {});

}  // namespace ostrel_agent::provider
