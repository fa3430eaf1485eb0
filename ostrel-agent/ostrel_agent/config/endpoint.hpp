// The agent's endpoint settings in their JSON form, the settings value `agent`: a strict reader (one wrong
// member and the whole value is unreadable, so the agent falls back to the default endpoint) and a writer
// that always writes all five members in their fixed order.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "ostrel_core/agent/panel.hpp"

namespace ostrel_agent::config {

using Endpoint = ostrel_core::agent::Endpoint;
using Kind = Endpoint::Kind;
using Effort = Endpoint::Effort;

// The endpoint of a settings value; none when it is no object, a member has the wrong type, `kind` or
// `effort` is no known text (compared exactly), or `context_size` is no whole number that fits 32 bits.
// Missing members take their defaults, null `context_size` is absent, other members are ignored.
std::optional<Endpoint> read(const nlohmann::json& value);

// The value with `kind`, `base_url`, `model`, `context_size` (null when absent) and `effort`, in that order.
nlohmann::ordered_json write(const Endpoint& endpoint);

}  // namespace ostrel_agent::config
