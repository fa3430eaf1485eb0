// Which tabs have a reading page and under which key, the cache of the last page, the time-aware record
// the tick and the deadline use, and the texts the page makers read.
#include <algorithm>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/agent/chat_text.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/app/script_runs.hpp"

namespace ostrel_tui::app {

namespace {

using ostrel_core::workspace::Tab;
namespace i18n = ostrel_core::i18n;

// Gives null when the current index lies past the tabs, which also covers having no tabs at all.
// The pointer leads into the workspace's own list, so it must not be held across a change to the
// tabs.
const ostrel_core::workspace::TabS* current_tab(const ostrel_core::app::Core& core) {
    const auto& ws = core.workspace;
    return ws.current < ws.tabs.size() ? &ws.tabs[ws.current] : nullptr;
}

}  // namespace

std::string failed_to_read() {
    return std::string(i18n::tr("The file could not be read."));
}

std::string with_whole_hint(const std::string& failure) {
    return i18n::fill("{} {}", {failure, i18n::tr("The command “Load the whole file” shows all of it.")});
}

// None means the tab has no reading page, and page_key() and page() then give nothing either. The
// text alone does not single out a page: a script and its output share one path here, and
// page_key() tells them apart by `view`.
std::optional<std::string> App::subject(const Tab& tab) const {
    switch (tab.kind) {
        case Tab::Note:
        case Tab::Canvas:
        case Tab::Script:
        case Tab::Output:
            return tab.path.bytes();
        case Tab::File:
            // Another file has a page only when its text language is known or it is one of the
            // converted kinds.
            if (ostrel_core::content::text_lang(tab.path) || ostrel_core::content::is_converted(tab.path)) {
                return tab.path.bytes();
            }
            return std::nullopt;
        case Tab::Changes: {
            // The page follows the git service's revision, which moves whenever its diffs or state do.
            const bool repo = core.git && core.git->state().repo() != nullptr;
            // The literal is split because a hex escape takes in every hex digit that follows:
            // joined to "diff/", the "d" would make it 0x1D. With a repository at revision 7, a
            // unified diff, no `rev` and the path notes/a.md, the text after the 0x01 is
            // "diff/true/7/false//notes/a.md".
            std::string s =
                "\x01"
                "diff/";
            s += repo ? "true/" : "false/";
            s += std::to_string(git_rev(*this));
            s += '/';
            s += core.settings.diff_split ? "true" : "false";
            s += '/';
            s += tab.rev.value_or("");
            s += '/';
            s += ostrel_core::paths::rel_str(tab.path);
            return s;
        }
        case Tab::Agent:
            // Split for the same reason as above: "a" is a hex digit too.
            return "\x01"
                   "agent/" +
                   agent::page_key(core);
        default:
            return std::nullopt;
    }
}

std::size_t App::page_width() const {
    const std::optional<draw::Panes> p = panes();
    if (!p) return 1;
    // A pane 100 wide gives 98 columns, or 80 once the readable cap below applies; one 4 wide or
    // less keeps its full width, so the subtraction cannot underflow.
    std::size_t width = p->main.width > 4 ? p->main.width - 2u : p->main.width;
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur && core.settings.readable && !recovery) {
        const Tab::Kind k = cur->tab.kind;
        // Scripts, other files and diffs are not capped and use the pane's whole width.
        if (k == Tab::Note || k == Tab::Canvas || k == Tab::Output || k == Tab::Agent) {
            width = std::min<std::size_t>(width, 80);
        }
    }
    return width;
}

// Both page() and clock_seen() compare this key with the cached one, so whatever a page maker
// reads must show up in it; a source left out would leave a stale page on screen.
std::optional<PageKey> App::page_key() const {
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur == nullptr) return std::nullopt;
    std::optional<std::string> text = subject(cur->tab);
    if (!text) return std::nullopt;
    const Tab& tab = cur->tab;
    const ostrel_core::vault::Vault& v = core.vault;
    PageKey key;
    key.text = std::move(*text);
    key.width = page_width();
    key.vault = {v.change_count, v.notes.size(), v.files.size()};
    key.reloads = reloads;
    key.scripts = docs.revision + script_events(core);
    key.theme = theme;
    if (tab.kind != Tab::Agent) {
        // A path without an entry leaves the list empty, so it gives the same key as one whose
        // entry is empty.
        if (auto it = folds.find(tab.path); it != folds.end()) key.folds = it->second;
    }
    key.language = i18n::lang();
    key.limits = ostrel_core::content::limits();
    switch (tab.kind) {
        case Tab::Script:
            key.view = 1;
            break;
        case Tab::Output:
            key.view = 2;
            break;
        case Tab::Agent:
            key.view = 3;
            break;
        case Tab::File:
            key.view = raw.contains(tab.path) ? 5 : 4;
            break;
        default:
            break;
    }
    // The base views run from 0 to 5, so adding 10 cannot meet another one: a file shown as stored
    // and read whole gets 5 + 10 = 15, a note read whole gets 10.
    if (tab.kind != Tab::Agent && whole.contains(tab.path)) key.view += 10;
    if (tab.kind == Tab::Note || tab.kind == Tab::Script) key.unreadable = v.is_unreadable(tab.path);
    return key;
}

std::shared_ptr<const read::Page> App::page() {
    std::optional<PageKey> key = page_key();
    if (!key) return nullptr;
    // A null page is served from the cache as well, so a build that gave none is not tried again
    // until the key changes or the record is due.
    if (page_cache && page_cache->key == *key && !page_cache->seen.due()) return page_cache->page;
    // A copy, since the page maker receives the App itself and may change it while it builds. The
    // dereference holds because page_key() gave a key only for an existing tab.
    const Tab tab = current_tab(core)->tab;
    const std::size_t width = key->width;
    auto [page, seen] = ostrel_core::clock::seen([&] { return page_maker(*this, tab, width); });
    page_cache = PageEntry{std::move(*key), seen, std::move(page)};
    // Reached only after a new build, once the entry is stored; a page served from the cache
    // leaves the chat's view alone.
    if (tab.kind == Tab::Agent && page_cache->page) follow_chat(*this, *page_cache->page);
    return page_cache->page;
}

std::optional<ostrel_core::clock::Seen> App::clock_seen() const {
    if (recovery || !panes()) return std::nullopt;
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur == nullptr) return std::nullopt;
    const Tab& tab = cur->tab;
    if (tab.kind == Tab::Base) {
        if (base_cache && base_cache->path == tab.path) return base_cache->seen;
        return std::nullopt;
    }
    // While an editor shows the text, its page is not on screen.
    if (auto it = editors.find(cur->id); it != editors.end() && it->second.editing) return std::nullopt;
    if (!page_cache) return std::nullopt;
    const std::optional<PageKey> key = page_key();
    // Only the subject and the view have to match: after a change of width or theme the record
    // still tells about the same page, while another tab's record must not be used.
    if (!key || key->text != page_cache->key.text || key->view != page_cache->key.view) return std::nullopt;
    return page_cache->seen;
}

bool App::unreadable() const {
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur == nullptr || (cur->tab.kind != Tab::Note && cur->tab.kind != Tab::Script)) return false;
    return core.vault.is_unreadable(cur->tab.path);
}

std::optional<std::string> App::doc_text(const Path& path) {
    if (docs.unsaved(path) || core.vault.held_docs.contains(path)) {
        // When the open documents have no text for the path after all, the vault's text below is
        // used.
        if (std::optional<std::string> text = docs.text(path)) return text;
    }
    return core.vault.doc_text(path);
}

}  // namespace ostrel_tui::app
