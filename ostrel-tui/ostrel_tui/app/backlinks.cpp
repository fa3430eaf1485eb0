/*
 * Serves the list of notes that link to one note from a single cached entry on the App, or builds
 * it anew. A lookup compares path and counters, then asks the vault whether only the shown note
 * changed since the last check, and last compares the backlinking notes' revisions. A miss
 * resolves link targets through the vault's link index and replaces the entry.
 */
#include "ostrel_tui/app/backlinks.hpp"

#include <string_view>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

std::shared_ptr<const std::vector<Backlink>> backlinks(const App& app, const Path& note) {
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const std::array<std::uint64_t, 4> counts{vault.backs_generation, vault.links_generation,
                                              vault.notes.size(), vault.files.size()};
    if (std::optional<BackCache>& c = app.right_cache; c && c->path == note && c->counts == counts) {
        // Typing in the shown note changes no backlinking note (a note's own links are no backlinks).
        if (vault.changed_only(note, c->changes)) return c->list;
        // The loop reads both lists by one index, so their sizes must agree first. A backlinking
        // note that is gone counts as changed.
        bool same = c->revs.size() == c->list->size();
        for (std::size_t i = 0; same && i < c->revs.size(); ++i) {
            const ostrel_core::note::Note* from = vault.note((*c->list)[i].path);
            same = from != nullptr && from->rev == c->revs[i];
        }
        if (same) {
            // Moves the mark forward, so the next call can return at `changed_only` without
            // comparing revisions again.
            c->changes = vault.change_count;
            return c->list;
        }
    }
    auto list = std::make_shared<std::vector<Backlink>>();
    std::vector<std::uint64_t> revs;
    const auto index = vault.link_index();
    for (const ostrel_core::note::Note* from : vault.backlinks(note)) {
        std::string_view first;
        bool found = false;
        // Only the first line that links here is wanted: once it is found no further link is resolved.
        const std::vector<std::string_view> lines =
            ostrel_core::md::link_lines(from->text(), [&](std::string_view target) {
                if (found) return false;
                const std::optional<Path> to = index->resolve(target);
                found = to && *to == note;
                return found;
            });
        if (!lines.empty()) first = ostrel_core::text::trim(lines.front());
        list->push_back(Backlink{from->name, from->path, std::string(first)});
        // Pushed in step with `list`: the check above relies on entry i of both being the same
        // note.
        revs.push_back(from->rev);
    }
    app.right_cache = BackCache{note, counts, std::move(revs), list, vault.change_count};
    return list;
}

}  // namespace ostrel_tui::app
