// The system keychain: the Secret Service (gnome-keyring, KWallet) over D-Bus through libsecret. One entry
// per secret, with the attributes service "Quondel" and account = the secret's name, in the default
// collection. Without a session bus (the usual case over SSH) every call fails with a text that says so.
#pragma once

#include <memory>

#include "ostrel_core/secrets/store.hpp"

namespace ostrel_core::secrets {

// Holds no state: every call looks the entry up anew. Calls are serialised inside (libsecret races on one
// item across threads), so any thread may call at any time.
class System final : public Store {
  public:
    // A lookup that finds nothing, and a removal, first make sure the default collection exists and is
    // unlocked: a locked keyring answers "nothing kept" and ignores removals, which must not pass as such.
    Result<std::optional<Secret>> get(std::string_view name) override;
    Status set(std::string_view name, std::string_view value) override;
};

// A new keychain store, owned by the caller.
std::unique_ptr<Store> store();

}  // namespace ostrel_core::secrets
