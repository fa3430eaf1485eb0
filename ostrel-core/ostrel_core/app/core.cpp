// The core's record, its small queries about vault folders, and the periodic work.
#include "ostrel_core/app/core.hpp"

#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::app {

namespace {

constexpr auto save_wait = std::chrono::milliseconds(400);
constexpr auto blind_wait = std::chrono::seconds(5);

}  // namespace

Core::Core() : wake([] {}), stores(system_source()) {}

const Path* Core::shown_folder() const {
    return vault.root ? &*vault.root : nullptr;
}

bool Core::is_open(const Path& dir) const {
    const Path* folder = vault.folder();
    if (!folder) return false;
    if (std::optional<Path> real = paths::canonical(dir)) return *folder == *real;
    return *shown_folder() == dir;
}

Path Core::vault_at(const Path& dir) const {
    std::optional<Path> real = paths::canonical(dir);
    if (!real) return dir;
    return kept_as(dir, *real);
}

Path Core::kept_as(const Path& dir, const Path& real) const {
    if (const Path* folder = vault.folder(); folder && *folder == real) return *shown_folder();
    return vaults::spelled(vaults, dir, real);
}

std::string Core::uri_for(const Path& file) const {
    std::optional<Path> open;
    if (const Path* f = shown_folder()) open = *f;
    std::string uri = vaults::uri_for(open, vaults, file);
    if (vault.linked) uri += "&own=1";
    return uri;
}

Effects Core::tick(Instant now, Docs& docs) {
    Effects out;
    if (store_due) store_into(false, std::nullopt, now, out);
    settle_into(vault.take_changes(docs, {}), docs, out);
    blind_into(now, docs, out);
    if (vault.save_due(now)) {
        Effects saved;
        // A note whose file went from its name since the last scan is saved once a scan has told whether
        // another program renamed it (it is followed) or deleted it (the save says so). A note told deleted
        // is written again only when its save is tried again (a flush the program makes by itself).
        if (vault.missed_files().empty()) {
            vault.flush_into(docs, saved, true);
        } else {
            saved.push_back(Effect::rescan());
        }
        settle_into(std::move(saved), docs, out);
    }
    lend(&Core::scripts, [&](script::Host& h) { h.pump(*this, now, docs, out); });
    lend(&Core::git, [&](git::Host& h) { h.pump(*this, now, docs, out); });
    lend(&Core::agent, [&](agent::Host& h) { h.pump(*this, now, docs, out); });
    if (vault.saves_waiting() || vault.copies_waiting()) out.push_back(Effect::wake(save_wait));
    busy = false;
    return out;
}

void Core::blind_into(Instant now, Docs& docs, Effects& out) {
    if (vault.unreadable_folders.empty()) return;
    if (now >= vault.retry_at) {
        Effects read;
        vault.refresh_into(docs, read);
        settle_into(std::move(read), docs, out);
        if (vault.unreadable_folders.empty()) return;
    }
    out.push_back(Effect::wake(blind_wait));
}

Effects Core::rescan(Docs& docs) {
    Effects read, out;
    vault.refresh_into(docs, read);
    settle_into(std::move(read), docs, out);
    busy = false;
    return out;
}

Effects Core::settle(Effects in, Docs& docs) {
    Effects out;
    settle_into(std::move(in), docs, out);
    busy = false;
    return out;
}

effects::Done<std::optional<Path>> Core::new_folder(const Path& folder, Docs& docs) {
    auto [made, effects] = vault.new_folder(folder, docs);
    Effects out;
    settle_into(std::move(effects), docs, out);
    busy = false;
    return {std::move(made), std::move(out)};
}

}  // namespace ostrel_core::app
