// Loading, saving and forgetting one secret through a `Store`, including the move of a secret that an
// older version kept in plain in the settings into the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_core/secrets/store.hpp"

namespace ostrel_core::secrets {

// Where this system keeps secrets, as the last call of this process that reached for the password store
// found out: `Unknown` before any did, `Settings` once one found no password store at all (the callers then
// keep secrets in the settings file), `Store` once one was answered by the store, `Refused` once a store
// that runs could not be used (locked, without a keyring to keep secrets in): a secret then stays in
// memory only, for as long as the program runs. Texts that say where a secret will go read it.
enum class Place : std::uint8_t { Unknown, Store, Settings, Refused };
Place place();

// The store's `get`, noting what it tells of where secrets go (`place`).
[[nodiscard]] Result<std::optional<Secret>> read(Store& store, std::string_view name);

// What `load` found.
struct Loaded {
    std::optional<Secret> secret;
    // A plain value could not be moved into the store (or the store could not be used at all).
    bool move_failed = false;
    // The store now holds the secret, so the plain copy in the settings can be dropped.
    bool moved = false;
};

// The secret kept under `name`. `plain` is the value an older version kept in the settings. A value the
// store already holds wins over the plain one, which is then stale (`moved` tells the caller to drop it);
// the plain value is moved into the store only when the store holds nothing. When the store fails, `keep`
// falls back to the plain value (with `move_failed`); without it the result is the store's failure.
[[nodiscard]] Result<Loaded> load(Store& store, std::string_view name, std::optional<std::string_view> plain,
                                  bool keep);

// Keeps `value` (empty: removes the entry). False on success; true when the system has no password store
// (`ErrorKind::Unavailable`) and `fall_back` is set (the caller keeps the value elsewhere); else the
// store's failure: a locked keyring is no reason to write a secret into a plain file.
[[nodiscard]] Result<bool> save(Store& store, std::string_view name, std::string_view value, bool fall_back);

// The agent's key for the endpoint at `base_url`: the one kept for that address. Where none is, a key an
// earlier build kept without an address is taken as this address' key: moved to it (and away from the
// account without an address, so that no other address is given it later).
[[nodiscard]] Result<std::optional<Secret>> read_agent_key(Store& store, std::string_view base_url);

// Removes the entry; a missing entry counts as removed.
[[nodiscard]] Status forget(Store& store, std::string_view name);

}  // namespace ostrel_core::secrets
