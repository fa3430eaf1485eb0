/*
 * Translates the agent's endpoint between its JSON value and the `Endpoint` type. `read` begins
 * with a default endpoint and overwrites just the members it finds, giving up at the first bad
 * one, so a half-read endpoint never gets out. Both directions share two name tables in which a
 * name's index is the number of its enumerator.
 */
#include "ostrel_agent/config/endpoint.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace ostrel_agent::config {

namespace {

// The order is that of `Kind`: `read` casts the index found here to the enum and `write` indexes
// with the enum, so "anthropic" stands for the value 1. Moving a name would change what saved
// settings mean.
constexpr std::array<std::string_view, 2> kKindNames{"openai", "anthropic"};
constexpr std::array<std::string_view, 5> kEffortNames{"default", "low", "medium", "high", "xhigh"};

// The index of `text` among `names`; none for any other text.
template <std::size_t N>
std::optional<std::size_t> named(const nlohmann::json& text, const std::array<std::string_view, N>& names) {
    // `get_ref` throws on a value that is no string, so callers check `is_string` first.
    const auto& s = text.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == s) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Endpoint> read(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    Endpoint e;
    if (auto it = value.find("kind"); it != value.end()) {
        if (!it->is_string()) return std::nullopt;
        auto i = named(*it, kKindNames);
        if (!i) return std::nullopt;
        e.kind = static_cast<Kind>(*i);
    }
    for (auto [key, field] :
         {std::pair{"base_url", &Endpoint::base_url}, std::pair{"model", &Endpoint::model}}) {
        auto it = value.find(key);
        if (it == value.end()) continue;
        if (!it->is_string()) return std::nullopt;
        e.*field = it->get<std::string>();
    }
    if (auto it = value.find("context_size"); it != value.end() && !it->is_null()) {
        // Floats (4096.0, 4e3) are no whole numbers here, however they are written.
        if (it->is_number_unsigned()) {
            const auto n = it->get<std::uint64_t>();
            if (n > 0xFFFFFFFFu) return std::nullopt;
            e.context_size = static_cast<std::uint32_t>(n);
        } else if (it->is_number_integer()) {
            // Reached by negative numbers and by values built from a signed integer; unsigned ones
            // also count as integers, hence the order of the two branches. -1 gives none, while 0
            // is kept as a size of 0, not as absent.
            const auto n = it->get<std::int64_t>();
            if (n < 0 || n > 0xFFFFFFFF) return std::nullopt;
            e.context_size = static_cast<std::uint32_t>(n);
        } else {
            return std::nullopt;
        }
    }
    if (auto it = value.find("effort"); it != value.end()) {
        if (!it->is_string()) return std::nullopt;
        auto i = named(*it, kEffortNames);
        if (!i) return std::nullopt;
        e.effort = static_cast<Effort>(*i);
    }
    return e;
}

nlohmann::ordered_json write(const Endpoint& endpoint) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["kind"] = kKindNames[static_cast<std::size_t>(endpoint.kind)];
    out["base_url"] = endpoint.base_url;
    out["model"] = endpoint.model;
    out["context_size"] = endpoint.context_size ? nlohmann::ordered_json(*endpoint.context_size) : nullptr;
    out["effort"] = kEffortNames[static_cast<std::size_t>(endpoint.effort)];
    return out;
}

}  // namespace ostrel_agent::config
