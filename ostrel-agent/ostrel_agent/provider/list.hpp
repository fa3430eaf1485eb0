// The endpoint's models, as the model picker and the reachability check ask for them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_agent/provider/provider.hpp"

namespace ostrel_agent::provider {

// One model of an endpoint's listing.
struct ModelInfo {
    std::string id;
    std::optional<std::string> name;       // the display name, only when it differs from `id`
    std::optional<std::uint32_t> context;  // tokens of the model's context, where the listing gives them
    friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};

// Every model of every page of the listing, in the order the endpoint gave them.
std::expected<std::vector<ModelInfo>, Failure> list(const Endpoint& endpoint, const std::string& key,
                                                    http::HttpAdapter adapter,
                                                    const PlainHttp& plain_http = {});

}  // namespace ostrel_agent::provider
