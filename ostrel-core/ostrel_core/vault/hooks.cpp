#include "ostrel_core/vault/hooks.hpp"

#include <utility>

#include "ostrel_core/canvas/file_reads.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vault {

Hooks own_hooks() {
    Hooks hooks;
    hooks.flush_into = [](Vault& vault, write::Docs& docs, Effects& out) { vault.flush_into(docs, out); };
    hooks.keep_copies = [](Vault& vault, write::Docs& docs, Effects& out) {
        auto [kept, effects] = vault.keep_copies(docs);
        for (auto& effect : effects) out.push_back(std::move(effect));
        return kept;
    };
    hooks.watch_folder = [](Vault& vault, const paths::Path& folder, const Wake& wake) {
        vault.watch_folder(folder, wake);
    };
    hooks.recover_into = [](Vault& vault, write::Docs& docs, Effects& out) { vault.recover_into(docs, out); };
    hooks.check_open_docs = [](Vault& vault, write::Docs& docs, Effects& out) {
        for (auto& effect : vault.check_open_docs(docs)) out.push_back(std::move(effect));
    };
    hooks.changed_on_disk = [](Vault& vault, const paths::Path& path, write::Docs& docs, Effects& out) {
        return vault.changed_on_disk(path, docs, out);
    };
    hooks.file_reads = [](const paths::Path& path, std::string_view text) {
        return canvas::file_reads(path, text);
    };
    hooks.bound = [](const paths::Path& vault_path) { return vaults::bound(vault_path); };
    return hooks;
}

}  // namespace ostrel_core::vault
