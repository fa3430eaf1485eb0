// Which tabs have a reading page and under which key, the cache of the last page, the time-aware record
// the tick and the deadline use, and the texts the page makers read.
#include <algorithm>
#include <string_view>
#include <utility>

#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/views/builder.hpp"

namespace ostrel_tui::app {

namespace {

using ostrel_core::workspace::Tab;
namespace i18n = ostrel_core::i18n;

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

std::optional<std::string> App::subject(const Tab& tab) const {
    switch (tab.kind) {
        case Tab::Note:
        case Tab::Canvas:
        case Tab::Script:
        case Tab::Output:
            return tab.path.bytes();
        case Tab::File:
            if (ostrel_core::content::text_lang(tab.path) || ostrel_core::content::is_converted(tab.path)) {
                return tab.path.bytes();
            }
            return std::nullopt;
        case Tab::Changes: {
            // The diff's own revision joins the key once the core keeps diffs; until then the host's
            // presence stands for it.
            std::string s = core.git ? "git\t" : "none\t";
            s += core.settings.diff_split ? "split\t" : "one\t";
            s += tab.rev.value_or("");
            s += '\t';
            s += tab.path.bytes();
            return s;
        }
        case Tab::Agent:
            return std::string(core.agent ? "agent" : "");
        default:
            return std::nullopt;
    }
}

std::size_t App::page_width() const {
    const std::optional<draw::Panes> p = panes();
    if (!p) return 1;
    std::size_t width = p->main.width > 4 ? p->main.width - 2u : p->main.width;
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur && core.settings.readable && !recovery) {
        const Tab::Kind k = cur->tab.kind;
        if (k == Tab::Note || k == Tab::Canvas || k == Tab::Output || k == Tab::Agent) {
            width = std::min<std::size_t>(width, 80);
        }
    }
    return width;
}

std::optional<PageKey> App::page_key() const {
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur == nullptr) return std::nullopt;
    std::optional<std::string> subj = subject(cur->tab);
    if (!subj) return std::nullopt;
    const ostrel_core::vault::Vault& v = core.vault;
    PageKey key;
    key.kind = cur->tab.kind;
    key.subject = std::move(*subj);
    key.width = page_width();
    key.vault_marks = {v.change_count, v.tree_generation, v.snap_generation};
    key.reloads = reloads;
    key.docs_revision = docs.revision;
    key.script_events = script_events();
    key.theme = theme;
    if (cur->tab.is_file() || cur->tab.kind == Tab::Output) {
        if (auto it = folds.find(cur->tab.path); it != folds.end()) key.folds = it->second;
        key.unreadable = v.is_unreadable(cur->tab.path);
        key.finding = find && find->path == cur->tab.path;
        key.whole = whole.contains(cur->tab.path);
        key.raw = raw.contains(cur->tab.path);
    }
    key.language = i18n::lang();
    return key;
}

std::shared_ptr<const read::Page> App::page() {
    std::optional<PageKey> key = page_key();
    if (!key) return nullptr;
    if (page_cache && page_cache->key == *key && !page_cache->seen.due()) return page_cache->page;
    const Tab tab = current_tab(core)->tab;
    const std::size_t width = key->width;
    auto [page, seen] = ostrel_core::clock::seen([&] { return page_maker(*this, tab, width); });
    page_cache = PageEntry{std::move(*key), seen, page};
    return page;
}

std::optional<ostrel_core::clock::Seen> App::clock_seen() const {
    if (recovery || !panes()) return std::nullopt;
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur == nullptr) return std::nullopt;
    const Tab& tab = cur->tab;
    switch (tab.kind) {
        case Tab::Note:
            if (auto it = editors.find(cur->id); it != editors.end() && it->second.editing)
                return std::nullopt;
            [[fallthrough]];
        case Tab::Canvas:
            if (page_cache && page_cache->key.kind == tab.kind &&
                page_cache->key.subject == tab.path.bytes()) {
                return page_cache->seen;
            }
            return std::nullopt;
        case Tab::Base:
            if (base_cache && base_cache->path == tab.path) return base_cache->seen;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool App::unreadable() const {
    const ostrel_core::workspace::TabS* cur = current_tab(core);
    if (cur == nullptr || (cur->tab.kind != Tab::Note && cur->tab.kind != Tab::Script)) return false;
    return core.vault.is_unreadable(cur->tab.path);
}

std::optional<std::string> App::doc_text(const Path& path) {
    if (docs.unsaved(path) || core.vault.held_docs.contains(path)) {
        if (std::optional<std::string> text = docs.text(path)) return text;
    }
    return core.vault.doc_text(path);
}

std::shared_ptr<const read::Page> note_page(App& app, const Tab& tab, std::size_t width) {
    read::Builder b(width, app.theme.colours);
    // A note's text is the vault's, pending edit included; other files are documents.
    const ostrel_core::note::Note* note = tab.kind == Tab::Note ? app.core.vault.note(tab.path) : nullptr;
    const std::string text = note ? note->text : app.doc_text(tab.path).value_or("");
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(text);
    if (tab.kind == Tab::Note) {
        if (auto it = app.folds.find(tab.path); it != app.folds.end()) b.folded = it->second;
        b.blocks(text, lines, 0, lines, false);
    } else {
        // Until the views' page makers for other files are linked in: the text's lines as they are.
        for (std::string_view line : lines) b.raw({termkit::Span(i18n::visible(line))});
    }
    return std::make_shared<const read::Page>(std::move(b).take());
}

}  // namespace ostrel_tui::app
