#include "ostrel_agent/provider/classify.hpp"

namespace ostrel_agent::provider {

const std::string_view CLASSIFY_PREAMBLE = "";

std::string classify_question(std::string_view code) {
    return "```python\n" + std::string(code) + "\n```";
}

std::expected<std::vector<ostrel_core::agent::Change>, Failure> classify(const Endpoint&, const std::string&,
                                                                         http::HttpAdapter,
                                                                         const std::string&, const PlainHttp&,
                                                                         const llm::Ticker&) {
    return std::unexpected(Failure{"the classification could not be read"});
}

}  // namespace ostrel_agent::provider
