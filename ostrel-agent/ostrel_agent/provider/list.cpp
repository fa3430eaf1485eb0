/*
 * Fetches an endpoint's model listing through the client of its kind and reduces both protocols'
 * entries to ModelInfo. The order of the listing is kept, and a client error ends the call as a
 * Failure with no partial list.
 */
#include "ostrel_agent/provider/list.hpp"

#include <limits>

namespace ostrel_agent::provider {

namespace {

// A context figure that does not fit 32 bits is no figure a model could have.
std::optional<std::uint32_t> context_of(std::optional<std::uint64_t> tokens) {
    // The limit itself still passes: 4294967295 is kept, 4294967296 gives none.
    if (!tokens || *tokens > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*tokens);
}

}  // namespace

std::expected<std::vector<ModelInfo>, Failure> list(const Endpoint& endpoint, const std::string& key,
                                                    http::HttpAdapter adapter, const PlainHttp& plain_http) {
    std::vector<ModelInfo> models;
    if (endpoint.kind == Endpoint::Kind::Anthropic) {
        auto listed = anthropic(endpoint, key, std::move(adapter), plain_http).models();
        if (!listed) return std::unexpected(failure(listed.error()));
        for (auto& m : *listed) {
            // The comparison has to come before the id is moved out below; a name equal to the id
            // leaves this empty.
            std::optional<std::string> name;
            if (m.name != m.id) name = std::move(m.name);
            models.push_back(ModelInfo{std::move(m.id), std::move(name), std::nullopt});
        }
        return models;
    }
    auto listed = openai(endpoint, key, std::move(adapter), plain_http).models();
    if (!listed) return std::unexpected(failure(listed.error()));
    for (auto& m : *listed) models.push_back(ModelInfo{std::move(m.id), std::nullopt, context_of(m.context)});
    return models;
}

}  // namespace ostrel_agent::provider
