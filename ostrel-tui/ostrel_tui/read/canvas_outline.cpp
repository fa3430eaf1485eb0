// The outline of a canvas on a reading page: cards in reading order nested under their groups, then the
// arrows. A canvas tab and a canvas embedded in a note show the same rows.
#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "ostrel_core/canvas/outline.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {

namespace canvas_outline {

using ostrel_core::paths::Path;
using termkit::Color;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;

// Whether a note or another file of the vault has this path (compared as text); true without a vault.
bool exists(const ostrel_core::vault::Vault* vault, const std::string& file) {
    if (vault == nullptr) return true;
    const Path path(file);
    if (vault->note(path) != nullptr) return true;
    // Reached only when no note has the path; walks the vault's files until one matches.
    return std::ranges::any_of(vault->files,
                               [&](const Path& p) { return ostrel_core::paths::rel_str(p) == file; });
}

}  // namespace canvas_outline

// Draws each entry by the type of its card, then the arrows. The lambda is compiled once per card
// type and `if constexpr` keeps the one matching branch, so a type not named there lands in the
// last branch and must have a `kind`. Cards that wrap pass their indent as a lead; text cards and
// placeholders push it onto `prefix` and must pop it again, or later rows would carry it.
void Builder::canvas(const ostrel_core::canvas::Doc& doc) {
    using namespace canvas_outline;
    namespace i18n = ostrel_core::i18n;
    const ostrel_core::canvas::Outline outline = ostrel_core::canvas::outline(doc);
    Style dim;
    dim.add = Modifier::Dim;
    // Does not return: arrows, if there are any, are still listed below.
    if (outline.entries.empty()) raw({Span(std::string(i18n::tr("No cards on this canvas.")), dim)});
    for (const ostrel_core::canvas::Entry& entry : outline.entries) {
        // Two spaces per level: a card at depth 2 starts after 4 spaces and its wrapped rows after
        // 6, which lines them up behind the two-column mark.
        const std::string indent(entry.depth * 2, ' ');
        const Span lead(indent);
        const Span next(indent + "  ");
        std::visit(
            [&](const auto& card) {
                using C = std::decay_t<decltype(card)>;
                using E = ostrel_core::canvas::Entry;
                if constexpr (std::is_same_v<C, E::Group>) {
                    if (!blank_) blank_row();
                    Style group;
                    group.add = Modifier::Bold;
                    if (colours_) group.fg = Color::blue;
                    const Piece p = piece("▣ " + card.name, group);
                    emit({&p, 1}, {&lead, 1}, {&next, 1});
                } else if constexpr (std::is_same_v<C, E::Text>) {
                    // Added to the prefix rather than replacing it, so a canvas inside an embed
                    // keeps the outer bar. `blocks` may draw many rows, and each needs this bar.
                    prefix.emplace_back(indent + "│ ");
                    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(card.text);
                    // Drawn as nested because these lines are the card's own: the folded lines of
                    // the page's note must not apply to them.
                    blocks(card.text, lines, 0, lines, true);
                    if (blank_) drop_blank_row();
                    prefix.pop_back();
                } else if constexpr (std::is_same_v<C, E::File>) {
                    Style style;
                    if (colours_) style.fg = Color::cyan;
                    style.add = Modifier::Underlined;
                    // A file the vault does not have is dimmed on top of the underline, but stays
                    // a link.
                    if (!exists(vault, card.file)) style.add = style.add | Modifier(Modifier::Dim);
                    Target t = target::File{Path(card.file)};
                    // "#Plan" links to the heading "Plan" of the file. An empty subpath, a lone
                    // "#" or one without the leading "#" keeps the link to the file as a whole.
                    if (card.subpath.size() > 1 && card.subpath.front() == '#') {
                        t = target::Heading{card.file, card.subpath.substr(1)};
                    }
                    // Made before `emit`, which fills in the spots from where the second piece
                    // lands. The mark in front carries no link index, so only the name is part of
                    // the link.
                    const std::size_t l = link(std::move(t));
                    // The indent leads the row: leading blanks of a wrapped text would be dropped.
                    const Piece pieces[] = {piece("▤ ", dim), piece(card.file + card.subpath, style, l)};
                    emit(pieces, {&lead, 1}, {&next, 1});
                } else if constexpr (std::is_same_v<C, E::Link>) {
                    Style style;
                    if (colours_) style.fg = Color::blue;
                    style.add = Modifier::Underlined;
                    const std::size_t l = link(target::Web{card.url});
                    const Piece pieces[] = {piece("↗ ", dim), piece(card.url, style, l)};
                    emit(pieces, {&lead, 1}, {&next, 1});
                } else {
                    // `placeholder` takes no lead, so the indent has to come in through the
                    // prefix.
                    prefix.emplace_back(indent);
                    placeholder(card.kind, "");
                    prefix.pop_back();
                }
            },
            entry.kind);
    }
    // Without arrows the heading is left out as well.
    if (outline.arrows.empty()) return;
    if (!blank_) blank_row();
    raw({Span(std::string(i18n::tr("Arrows")), dim)});
    const Span two("  ");
    const Span four("    ");
    for (const ostrel_core::canvas::Arrow& arrow : outline.arrows) {
        // An arrow from A to B labelled "uses" reads "A → B (uses)"; without a label the brackets
        // are dropped.
        std::string text = arrow.from + " → " + arrow.to;
        if (arrow.label) text += " (" + *arrow.label + ")";
        const Piece p = piece(text, Style{});
        emit({&p, 1}, {&two, 1}, {&four, 1});
    }
}

}  // namespace ostrel_tui::read
