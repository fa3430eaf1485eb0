// The password store behind one small interface: the system keychain (`store()`, system.hpp) in the
// program, an in-memory store (memory_store.hpp) in tests. Stores may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/secrets/secret.hpp"

namespace ostrel_core::secrets {

using errors::Error;
using errors::Result;
using errors::Status;

// The service every entry of the keychain is kept under (the product's name).
inline constexpr std::string_view kService = "Quondel";
// The account an earlier build kept the agent's one API key under, whatever its endpoint.
inline constexpr std::string_view kAgentKey = "agent-api-key";
// The account of the agent's API key for the endpoint at `base_url` (trimmed of white space): a key is kept
// with the address it was typed for, so that no other address is ever given it.
std::string agent_key_for(std::string_view base_url);

// A password store: secrets by name. Failures are the store's own texts, ready to show; they never hold
// the secret.
class Store {
  public:
    virtual ~Store() = default;

    // The kept text; none when nothing (or an empty text) is kept under the name.
    [[nodiscard]] virtual Result<std::optional<Secret>> get(std::string_view name) = 0;
    // Keeps `value` under the name, replacing what was kept; an empty value removes the entry, and removing
    // an entry that does not exist counts as done.
    [[nodiscard]] virtual Status set(std::string_view name, std::string_view value) = 0;
};

}  // namespace ostrel_core::secrets
