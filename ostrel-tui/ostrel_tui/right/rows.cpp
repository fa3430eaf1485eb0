#include "ostrel_tui/right/rows.hpp"

#include <string_view>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::right {

namespace {

namespace i18n = ostrel_core::i18n;
using ostrel_core::workspace::Tab;

// Row looks of the right sidebar.
constexpr std::uint8_t heading = 5, message = 6, entry = 7, secondary = 8, context = 9, missing = 11;

class Builder {
  public:
    void row(std::string text, std::uint8_t look) { out_.rows.push_back({std::move(text), "", false, look}); }
    void entry(std::string text, std::string hint, std::uint8_t look, Go go) {
        out_.rows.push_back({std::move(text), std::move(hint), true, look});
        out_.gos.push_back(std::move(go));
    }
    Rows done() { return std::move(out_); }

  private:
    Rows out_;
};

// The note of the current tab when it is a note tab and the vault has the note.
const ostrel_core::note::Note* shown_note(const app::App& app) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size()) return nullptr;
    const Tab& tab = ws.tabs[ws.current].tab;
    if (tab.kind != Tab::Note) return nullptr;
    return app.core.vault.note(tab.path);
}

void tags(const app::App& app, Builder& b) {
    const std::map<std::string, std::size_t> all = app.core.vault.tags();
    if (all.empty()) b.row(std::string(i18n::tr("No tags yet. Write #tag in a note.")), message);
    for (const auto& [tag, uses] : all) b.entry(tag, std::to_string(uses), entry, go::Tag{tag});
}

void backlinks(const app::App& app, const ostrel_core::note::Note& note, Builder& b) {
    const std::shared_ptr<const std::vector<Backlink>> list = right::backlinks(app, note.path);
    b.row(std::string(i18n::tr("Linked mentions")) + "  " + std::to_string(list->size()), heading);
    if (list->empty()) b.row(std::string(i18n::tr("No backlinks found.")), message);
    for (const Backlink& back : *list) {
        b.entry(back.name, "", entry, go::Open{back.path});
        if (!back.context.empty()) b.row("  " + back.context, context);
    }
    b.row("", message);
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const auto mentions = vault.unlinked_mentions(note.path, note.name);
    b.row(std::string(i18n::tr("Unlinked mentions")) + "  " + std::to_string(mentions->size()), heading);
    for (std::size_t i : *mentions) {
        if (i < vault.notes.size())
            b.entry(vault.notes[i].name, "", secondary, go::Open{vault.notes[i].path});
    }
}

void outgoing(const app::App& app, const ostrel_core::note::Note& note, Builder& b) {
    b.row(std::string(i18n::tr("Outgoing links")), heading);
    const auto links = app.core.vault.outgoing(note.path);
    if (links.empty()) b.row(std::string(i18n::tr("No links in this note.")), message);
    for (const auto& [text, target] : links) {
        if (target) {
            b.entry(text, "", entry, go::Link{text});
        } else {
            b.entry(text + "  (" + std::string(i18n::tr("not created yet")) + ")", "", missing,
                    go::Link{text});
        }
    }
}

void outline(const ostrel_core::note::Note& note, Builder& b) {
    if (note.headings.empty()) b.row(std::string(i18n::tr("No headings in this note.")), message);
    for (const ostrel_core::note::Heading& h : note.headings) {
        const std::size_t indent = h.level > 1 ? 2 * static_cast<std::size_t>(h.level - 1) : 0;
        b.entry(std::string(indent, ' ').append(h.text), "", secondary, go::Line{h.line});
    }
}

}  // namespace

std::shared_ptr<const std::vector<Backlink>> backlinks(const app::App& app, const Path& note) {
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const std::array<std::uint64_t, 4> counts{vault.backs_generation, vault.links_generation,
                                              vault.notes.size(), vault.files.size()};
    if (std::optional<BackCache>& c = app.right_cache; c && c->path == note && c->counts == counts) {
        // Typing in the shown note changes no backlinking note (a note's own links are no backlinks).
        if (vault.changed_only(note, c->changes)) return c->list;
        bool same = c->revs.size() == c->list->size();
        for (std::size_t i = 0; same && i < c->revs.size(); ++i) {
            const ostrel_core::note::Note* from = vault.note((*c->list)[i].path);
            same = from != nullptr && from->rev == c->revs[i];
        }
        if (same) {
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
        revs.push_back(from->rev);
    }
    app.right_cache = BackCache{note, counts, std::move(revs), list, vault.change_count};
    return list;
}

std::size_t count(const app::App& app) {
    const app::RightView view = app.right_view;
    const ostrel_core::vault::Vault& vault = app.core.vault;
    if (view == app::RightView::Git || view == app::RightView::History) return 0;
    if (view == app::RightView::Tags) return vault.tags().size();
    const ostrel_core::note::Note* note = shown_note(app);
    if (note == nullptr) return 0;
    switch (view) {
        case app::RightView::Backlinks: {
            std::size_t n = backlinks(app, note->path)->size();
            for (std::size_t i : *vault.unlinked_mentions(note->path, note->name))
                n += i < vault.notes.size() ? 1 : 0;
            return n;
        }
        case app::RightView::Outgoing:
            return vault.outgoing(note->path).size();
        default:
            return note->headings.size();
    }
}

Rows rows(const app::App& app) {
    Builder b;
    const app::RightView view = app.right_view;
    if (view == app::RightView::Git || view == app::RightView::History) return b.done();
    if (view == app::RightView::Tags) {
        tags(app, b);
        return b.done();
    }
    const ostrel_core::note::Note* note = shown_note(app);
    if (note == nullptr) {
        b.row(std::string(i18n::tr("No note is shown.")), message);
        return b.done();
    }
    switch (view) {
        case app::RightView::Backlinks:
            backlinks(app, *note, b);
            break;
        case app::RightView::Outgoing:
            outgoing(app, *note, b);
            break;
        default:
            outline(*note, b);
            break;
    }
    return b.done();
}

}  // namespace ostrel_tui::right
