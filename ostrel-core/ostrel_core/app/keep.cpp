// Keeping the core's state in the settings and writing the settings file.
#include "ostrel_core/app/chosen.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/vault_config.hpp"
#include "ostrel_core/settings/writing.hpp"

namespace ostrel_core::app {

namespace {

// A session may be stored under the path as it is or under the path built from its shown form, so
// both keys are tried. keep() adds an entry only when neither holds the same text.
bool holds(const std::map<Path, std::string>& sessions, const Path& key, const std::string& text) {
    auto found = sessions.find(key);
    if (found == sessions.end()) found = sessions.find(Path(paths::shown(key)));
    return found != sessions.end() && found->second == text;
}

}  // namespace

void Core::keep() {
    settings::Settings& s = settings;
    // With no vault open, the vault named in the settings stays as it was.
    if (vault.root) s.vault = *vault.root;
    s.vaults = vaults;
    for (const auto& [key, text] : places) {
        if (!holds(s.sessions, key, text)) s.sessions[key] = text;
    }
    s.source_mode = workspace.source;
    s.reading = workspace.reading;
    {
        settings::ConfigEdit edit(s);
        vault.config.keep(edit, vault.root ? std::optional<Path>(vault.key()) : std::nullopt);
    }
    s.workspaces = layouts;
    const bool german = i18n::lang() != 0;
    // Only zero against non-zero counts, so a stored 2 stays 2 while German is on.
    if (german != (s.language != 0)) s.language = german ? 1 : 0;
    s.recent = workspace.recent;
    s.bookmarks = workspace.bookmarks;

    if (!shown) return;
    // Undo what the start alone changed, as long as nothing else did.
    settings::Settings copy = s;
    // From here each value that still equals what the start left is put back to what was read from
    // the settings.
    const settings::Settings& read = shown->settings;
    if (vaults == shown->vaults) copy.vaults = read.vaults;
    if (workspace.recent == shown->recent) copy.recent = read.recent;
    if (shown->last && copy.vault == shown->last) copy.vault = read.vault;
    if (shown->session) {
        const auto& [key, text] = *shown->session;
        if (auto found = copy.sessions.find(key); found != copy.sessions.end() && found->second == text) {
            if (auto before = read.sessions.find(key); before != read.sessions.end()) {
                found->second = before->second;
            } else {
                // The start added this session and nothing was read for it, so it goes again.
                copy.sessions.erase(found);
            }
        }
    }
    // When nothing else differs, the settings end up equal to what was read and `shown` stays for
    // the next comparison. The first real difference drops `shown`, and later calls then return
    // early with everything kept.
    if (copy == read) {
        s = std::move(copy);
    } else {
        shown.reset();
    }
}

// Takes the vault out of the store's base text and leaves its other settings. A base that is
// absent, cannot be read or names no vault stays as it is.
void chose_vault(Core& core) {
    if (!core.store || !core.store->base) return;
    errors::Result<settings::Read> read = settings::read_text(*core.store->base);
    if (!read || !read->settings.vault) return;
    read->settings.vault.reset();
    core.store->base = read->settings.to_json();
}

void Core::store_into(bool telling, std::optional<std::chrono::milliseconds> budget, Instant now,
                      Effects& out) {
    keep();
    settings::Writing writing{store_problem, store_due, store_keep};
    const settings::WriteReport report =
        settings::write_settings(writing, store ? &*store : nullptr, settings, telling, budget, now);
    // What the write left goes back into the core, so the next call carries on from it.
    store_problem = std::move(writing.problem);
    store_due = writing.due;
    store_keep = writing.keep;
    if (report.clear_notice) out.push_back(Effect::clear_notice());
    if (report.notice) out.push_back(Effect::notice(*report.notice));
    if (report.wake_after) out.push_back(Effect::wake(*report.wake_after));
}

}  // namespace ostrel_core::app
