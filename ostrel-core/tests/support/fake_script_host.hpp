// A stand-in for the scripting host as it drives the vault: a script's write of a note (with the vault's
// script switch on around it) and a script's guarded rewrite of a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/script/script.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_test {

class FakeScriptHost {
  public:
    explicit FakeScriptHost(ostrel_core::vault::Vault& vault) : vault_(vault) {}

    // A script sets a note's text, as the host's write call records it.
    void write_note(const ostrel_core::paths::Path& path, std::string text) {
        ostrel_core::script::Writing writing(vault_);
        vault_.set_text(path, std::move(text));
    }
    // A script rewrites a file through the vault's guarded replace.
    ostrel_core::effects::Done<bool> rewrite(const ostrel_core::paths::Path& path, std::string_view text,
                                             std::optional<std::string_view> expected,
                                             ostrel_core::vault::write::Docs& docs) {
        return vault_.replace(path, text, expected, docs);
    }

  private:
    ostrel_core::vault::Vault& vault_;
};

}  // namespace ostrel_test
