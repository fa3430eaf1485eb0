// The start of a run and opening another vault folder: loading and applying the settings, keeping one
// spelling per real folder, binding the other spellings that still carry data to it, restoring sessions.
#include <algorithm>
#include <unordered_set>

#include "ostrel_core/app/chosen.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/settings/vault_config.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_core/workspace/on_disk.hpp"

namespace ostrel_core::app {

namespace {

using workspace::is_folder_at;

// Compares the bytes rather than using Path's own equality as contains does, so that a vault
// counts as listed only in this very spelling.
bool contains_exactly(const std::vector<Path>& list, const Path& p) {
    return std::any_of(list.begin(), list.end(), [&](const Path& q) { return q.bytes() == p.bytes(); });
}

bool contains(const std::vector<Path>& list, const Path& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

}  // namespace

// The older settings must be adopted before the store is loaded, or this run would not see them.
// The given way of reading notes holds only while the vault is restored; whatever is left unread
// then is read at once as far as the shown tab needs it. busy is cleared last, after all the tabs
// are placed.
effects::Done<std::optional<std::string>> Core::start_on(const std::optional<Path>& dir, Docs& docs,
                                                         note::Reads reads) {
    adopt_old_name();
    StoreLoad loaded = load_store();
    store = std::move(loaded.store);
    store_due.reset();
    Effects out;
    vault.open_reads = reads;
    restore_into(std::move(loaded.settings), dir, docs, out);
    vault.open_reads = note::Reads::Now;
    if (!vault.unread.empty()) read_shown();
    busy = false;
    return {std::move(loaded.warning), std::move(out)};
}

void Core::read_shown() {
    if (workspace.current >= workspace.tabs.size()) return;
    const workspace::Tab& tab = workspace.tabs[workspace.current].tab;
    if (tab.kind == workspace::Tab::Canvas || tab.kind == workspace::Tab::Base ||
        tab.kind == workspace::Tab::Graph) {
        // These views draw on more than one note, so all that is still unread is read.
        vault.read_rest();
        return;
    }
    if (tab.kind != workspace::Tab::Note) return;
    // The note, then what it embeds and what those embed, as the reading view draws them: a level at a
    // time, so that the names are looked up in one index per level.
    constexpr std::size_t kMostNotes = 256;
    std::vector<Path> level{tab.path};
    // Keeps notes that embed each other from looping, and its size, which includes the shown note,
    // is what the limit counts.
    std::unordered_set<Path> seen{tab.path};
    while (!level.empty()) {
        vault.read_listed(level);
        std::vector<Path> next;
        for (const Path& p : level) {
            const note::Note* n = vault.note(p);
            if (n == nullptr) continue;
            for (std::string_view target : n->embeds) {
                if (seen.size() == kMostNotes) break;
                // Cuts the target at the first # or |, so "Note#Part|alias" is looked up as
                // "Note"; a target with neither is used whole.
                std::optional<Path> found = vault.resolve(target.substr(0, target.find_first_of("#|")));
                if (found && seen.insert(*found).second) next.push_back(std::move(*found));
            }
        }
        level = std::move(next);
    }
}

void Core::adopt_old_name() {
    if (stores.adopt_old_name) stores.adopt_old_name();
}

// Without a settings folder the result has default settings, no store and no warning, and the
// language is left as it is.
StoreLoad Core::load_store() {
    StoreLoad out;
    std::optional<Path> folder = stores.folder ? stores.folder() : std::nullopt;
    if (!folder) return out;
    out.store.emplace(std::move(*folder));
    settings::Loaded loaded = stores.load ? stores.load(*out.store) : out.store->load();
    i18n::set_lang(loaded.settings.language != 0 ? 1 : 0);
    out.settings = std::move(loaded.settings);
    out.warning = loaded.origin.warning();
    return out;
}

void Core::restore_into(settings::Settings s, const std::optional<Path>& dir, Docs& docs, Effects& out) {
    workspace.reading = s.reading;
    workspace.source = s.source_mode;
    vault.config.take(settings::ConfigView(s));
    content::set_limits(s.limits);
    layouts = s.workspaces;
    workspace.bookmarks = s.bookmarks;

    // The vault list has to be filled before the recent entries are checked, because recent_file
    // finds an entry's folder through it.
    vaults.clear();
    for (const Path& v : s.vaults) {
        if (is_folder_at(v)) vaults.push_back(v);
    }
    workspace.recent.clear();
    for (const Path& entry : s.recent) {
        if (workspace::exists_at(recent_file(entry))) workspace.recent.push_back(entry);
    }

    std::optional<Path> last;
    if (s.vault && is_folder_at(*s.vault)) last = vault_at(*s.vault);
    // A folder given at start goes before the last vault of the settings. When it is given but is
    // no folder, nothing is opened; the last vault doesn't step in.
    std::optional<Path> target = dir ? dir : s.vault;
    std::optional<Path> t;
    if (target && is_folder_at(*target)) t = vault_at(*target);

    // Copied before the opened vault joins the list. That vault is added to the record only when
    // it is also the last one, so opening a different folder leaves the record and the list
    // unequal.
    Shown record{s, workspace.recent, vaults, std::nullopt, last};
    if (t && !contains_exactly(vaults, *t)) {
        vaults.push_back(*t);
        if (last == t) record.vaults.push_back(*t);
    }
    for (const Path& v : vaults) {
        auto found = s.sessions.find(v);
        // A session may be stored under the shown form of the path instead of the path itself;
        // both are tried, the exact one first.
        if (found == s.sessions.end()) found = s.sessions.find(Path(paths::shown(v)));
        if (found != s.sessions.end()) places[v] = found->second;
    }
    // Moved only now, since the record copies s and the lookups above point into its sessions. It
    // must be in place before switch_into, which reads settings.
    settings = std::move(s);

    if (t && switch_into(*target, docs, out) && last == t) {
        record.session.emplace(vault.linked ? vault.key() : *t, workspace.session());
    }
    shown = std::move(record);
}

effects::Done<bool> Core::switch_vault(const Path& dir, Docs& docs) {
    Effects out;
    const bool opened = switch_into(dir, docs, out);
    if (opened) chose_vault(*this);
    busy = false;
    return {opened, std::move(out)};
}

// The old session is kept first, while the vault key is still the old one. Then enter opens the
// folder and gives its other spellings, and the new session is looked up among them. False means
// nothing was opened.
bool Core::switch_into(const Path& dir, Docs& docs, Effects& out) {
    keep_session();
    std::optional<std::vector<Path>> aliases = enter(dir, docs, out);
    if (!aliases) return false;
    if (!vault.root) return false;
    workspace.collapsed.clear();

    const std::string* text = nullptr;
    // The first text found wins, and for each key one kept during this run goes before the one
    // from the settings.
    auto look = [&](const Path& key) {
        if (text) return;
        if (auto p = places.find(key); p != places.end()) {
            text = &p->second;
        } else if (auto s = settings.sessions.find(key); s != settings.sessions.end()) {
            text = &s->second;
        }
    };
    // A linked vault looks only under its own key, so it doesn't pick up a session kept under
    // another spelling of the same folder. Others try the root, then the aliases in the order
    // enter found them.
    if (vault.linked) {
        look(vault.key());
    } else {
        if (auto p = places.find(*vault.root); p != places.end()) text = &p->second;
        for (const Path& alias : *aliases) look(alias);
    }
    if (text) {
        // A copy, because the pointer leads into a map entry and restoring tabs should not depend
        // on that entry staying put.
        const std::string session = *text;
        session_into(session, docs, out);
    }
    vaults::remember(vaults, *vault.root);
    return true;
}

// Settles on one spelling for the real folder, gathers the other spellings known for it, opens the
// vault, and binds those that still carry data to the real folder. The spellings are returned, or
// none when the vault did not open.
std::optional<std::vector<Path>> Core::enter(const Path& dir, Docs& docs, Effects& out) {
    const Path real = paths::canonical(dir).value_or(dir);
    Path kept = kept_as(dir, real);
    if (!(kept == real)) {
        if (std::optional<Path> b = vaults::bound(kept); !b) {
            (void)vaults::bind(kept, real);
        } else if (!(*b == real)) {
            // The kept spelling is already bound to another folder, so using it would mix the data
            // of two vaults: if /link is bound to /old but now leads to /new, the vault is opened
            // as /new.
            kept = real;
        }
    }

    std::vector<Path> aliases;
    auto seen = [&](const Path& c) { return c == kept || contains(aliases, c); };
    // Takes a spelling only if it isn't in the list yet, resolves to this folder now, and isn't
    // bound to a different one.
    auto remembered = [&](const Path& c) {
        if (seen(c)) return;
        std::optional<Path> canon = paths::canonical(c);
        if (!canon || !(*canon == real)) return;
        if (std::optional<Path> b = vaults::bound(c); b && !(*b == real)) return;
        aliases.push_back(c);
    };
    remembered(dir);
    remembered(real);
    for (const Path& v : vaults) remembered(v);
    for (const Path& v : settings.vaults) remembered(v);
    if (settings.vault) remembered(*settings.vault);
    std::vector<Path> place_keys;
    for (const auto& [key, text] : places) place_keys.push_back(key);
    // Sorted so that the order of the aliases, and with it the session picked in switch_into,
    // doesn't hang on the order of the map.
    std::sort(place_keys.begin(), place_keys.end());
    for (const Path& key : place_keys) remembered(key);
    for (const auto& [key, text] : settings.sessions) remembered(key);
    // Bound spellings count even when they no longer resolve to the folder; the binding is enough.
    for (const Path& b : vaults::bound_to(real)) {
        if (!seen(b)) aliases.push_back(b);
    }

    // The old vault's configuration is written to the settings under its own key, so this has to
    // come before open_in changes that key.
    if (vault.root) {
        settings::ConfigEdit edit(settings);
        vault.config.keep(edit, vault.key());
    }
    auto [opened, effects] = vault.open_in(kept, real, wake, docs);
    // Settled before the result is looked at, so the effects of a failed opening are reported too.
    settle_into(std::move(effects), docs, out);
    if (!opened) return std::nullopt;

    vault.config.take_folders(settings::ConfigView(settings), vault.key());
    // Data means a bookmark, a recent file, a session or a kept folder on disk. A spelling with
    // none of these gets no binding.
    auto has_data = [&](const Path& alias) {
        for (const auto& b : workspace.bookmarks) {
            if (b.vault == alias) return true;
        }
        for (const Path& entry : workspace.recent) {
            if (auto split = vaults::kept_file(alias, entry); split && split->first == alias) return true;
        }
        if (places.contains(alias) || settings.sessions.contains(alias)) return true;
        std::optional<Path> kept_dir = vaults::kept_of(alias);
        return kept_dir && is_folder_at(*kept_dir);
    };
    for (const Path& alias : aliases) {
        if (!(alias == real) && has_data(alias)) (void)vaults::bind(alias, real);
    }
    vault.other_paths = aliases;
    ++vault.snap_generation;
    return aliases;
}

}  // namespace ostrel_core::app
