/*
 * Maps a vault's folder and snapshot values onto a borrowed `Settings` record, which has to
 * outlive the adapters. `ConfigEdit` reads through a `ConfigView` of the same record it writes, so
 * its reads see its own writes at once.
 */
#include "ostrel_core/settings/vault_config.hpp"

namespace ostrel_core::settings {

namespace {

VaultFolder kind_of(vault::ConfigFolder kind) {
    return static_cast<VaultFolder>(kind);  // the same three, in the same order
}

// A template so that one switch serves both adapters: a const record yields a const reference, a
// mutable one a reference that can be assigned.
template <class S>
auto& global_of(S& settings, vault::ConfigFolder kind) {
    switch (kind) {
        case vault::ConfigFolder::Attachment:
            return settings.attachment_folder;
        case vault::ConfigFolder::Unique:
            return settings.unique_folder;
        case vault::ConfigFolder::Template:
            break;
    }
    return settings.template_folder;
}

}  // namespace

std::string ConfigView::global_folder(vault::ConfigFolder kind) const {
    return global_of(read_, kind);
}

std::optional<std::string> ConfigView::vault_folder(const paths::Path& key, vault::ConfigFolder kind) const {
    auto entry = read_.vault_prefs.find(key);
    if (entry == read_.vault_prefs.end()) return std::nullopt;
    return entry->second.folder(kind_of(kind));
}

void ConfigEdit::set_global_folder(vault::ConfigFolder kind, std::string_view text) {
    global_of(write_, kind) = std::string(text);
}

void ConfigEdit::set_vault_folder(const paths::Path& key, vault::ConfigFolder kind, std::string_view text) {
    write_.set_vault_folder(key, kind_of(kind), text);
}

}  // namespace ostrel_core::settings
