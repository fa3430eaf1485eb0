/*
 * Turns the current view of the right sidebar into drawable rows plus a parallel list of
 * destinations. `rows` picks a builder function by view, and each one appends to a shared Builder,
 * which keeps the two lists in step. The App is only read. A view with nothing to list gets a
 * message row in place of entries, while the git and history views yield no rows at all.
 */
#include "ostrel_tui/right/rows.hpp"

#include <string_view>
#include <utility>

#include "ostrel_core/app/core.hpp"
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

// Keeps the rule the selection relies on: a row is marked selectable exactly when a destination is
// appended, so the n-th selectable row leads to gos[n]. Push to either list elsewhere and the
// wrong entry would be taken.
class Builder {
  public:
    void row(std::string text, std::uint8_t look) { out_.rows.push_back({std::move(text), "", false, look}); }
    void entry(std::string text, std::string hint, std::uint8_t look, Go go) {
        out_.rows.push_back({std::move(text), std::move(hint), true, look});
        out_.gos.push_back(std::move(go));
    }
    // Moves the result out, so it is the last call on a Builder.
    Rows done() { return std::move(out_); }

  private:
    Rows out_;
};

void tags(const app::App& app, Builder& b) {
    const std::map<std::string, std::size_t> all = app.core.vault.tags();
    if (all.empty()) b.row(std::string(i18n::tr("No tags yet. Write #tag in a note.")), message);
    // The map's order makes the list sorted by tag; the number of uses becomes the hint.
    for (const auto& [tag, uses] : all) b.entry(tag, std::to_string(uses), entry, go::Tag{tag});
}

void backlinks(const app::App& app, const ostrel_core::note::Note& note, Builder& b) {
    const std::shared_ptr<const std::vector<app::Backlink>> list = app::backlinks(app, note.path);
    b.row(std::string(i18n::tr("Linked mentions")) + "  " + std::to_string(list->size()), heading);
    if (list->empty()) b.row(std::string(i18n::tr("No backlinks found.")), message);
    for (const app::Backlink& back : *list) {
        b.entry(back.name, "", entry, go::Open{back.path});
        // The context is a plain row without a destination, so the selection steps from one
        // linking note to the next.
        if (!back.context.empty()) b.row("  " + back.context, context);
    }
    b.row("", message);
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const auto mentions = vault.unlinked_mentions(note.path, note.name);
    b.row(std::string(i18n::tr("Unlinked mentions")) + "  " + std::to_string(mentions->size()), heading);
    for (std::size_t i : *mentions) {
        // The mentions are indexes into the vault's notes; one past the end gets no row rather
        // than an invalid read.
        if (i < vault.notes.size())
            b.entry(vault.notes[i].name, "", secondary, go::Open{vault.notes[i].path});
    }
}

void outgoing(const app::App& app, const ostrel_core::note::Note& note, Builder& b) {
    b.row(std::string(i18n::tr("Outgoing links")), heading);
    const auto links = app.core.vault.outgoing(note.path);
    if (links.empty()) b.row(std::string(i18n::tr("No links in this note.")), message);
    for (const auto& [text, target] : links) {
        // The target only decides the look and the suffix. Both kinds carry the bare link text, so
        // the "not created yet" note never becomes part of the link followed.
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
        // Two spaces for each level below the first: level 3 gives 4, level 1 gives 0. The test
        // keeps a level under 1 from turning into a huge count.
        const std::size_t indent = h.level > 1 ? 2 * static_cast<std::size_t>(h.level - 1) : 0;
        b.entry(std::string(indent, ' ').append(h.text), "", secondary, go::Line{h.line});
    }
}

}  // namespace

Rows rows(const app::App& app) {
    Builder b;
    const app::RightView view = app.right_view;
    if (view == app::RightView::Git || view == app::RightView::History) return b.done();
    // Tags belong to the whole vault, so this view is settled before the check for a shown note
    // and works without one.
    if (view == app::RightView::Tags) {
        tags(app, b);
        return b.done();
    }
    const ostrel_core::note::Note* note = app::shown_note(app);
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
