/*
 * Sets up a page builder, adds the rows that several kinds of page share, and turns the finished
 * builder into a page. A page starts with `page_builder`, is filled through the row and body
 * helpers, and may end with `trimmed`, which consumes the builder.
 */
#include "ostrel_tui/read/read_parts.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/note_page.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

Builder page_builder(const ostrel_core::app::Core& core, const ostrel_core::paths::Path* path,
                     std::size_t width, const theme::Theme& theme, const OpenText& open_text) {
    const ostrel_core::vault::Vault& vault = core.vault;
    // A width of 0 is raised to 1 so that layout has at least one column.
    Builder b(std::max<std::size_t>(width, 1), theme.colours);
    // The builder keeps a reference and a pointer to the core's vault, so the core must outlive
    // it.
    b.resolves = [&vault](std::string_view note) { return vault.resolve(note).has_value(); };
    b.vault = &vault;
    if (path != nullptr) b.file = *path;
    b.open_text = open_text;
    return b;
}

void text_row(Builder& b, std::string_view text, termkit::Style style) {
    const Piece p = piece(termkit::to_valid_utf8(text), style);
    b.emit({&p, 1}, {}, {});
}

void separator(Builder& b) {
    if (!b.blank()) b.blank_row();
}

void file_title(Builder& b, const ostrel_core::paths::Path& path) {
    text_row(b, path.file_name(), look::bold());
}

std::string upper_extension(const ostrel_core::paths::Path& path) {
    return ostrel_core::text::upper(termkit::to_valid_utf8(path.extension()));
}

void markdown_body(Builder& b, std::string_view markdown) {
    std::string text;
    text.reserve(markdown.size() + 1);
    text += '\n';
    text += markdown;
    // The lines are views into `text`, which therefore has to live until `blocks` returns.
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(text);
    b.blocks(text, lines, 0, lines, false);
}

Page trimmed(Builder&& b) {
    Page page = std::move(b).take();
    std::erase_if(page.links, [](const Link& l) { return std::holds_alternative<target::Task>(l.target); });
    trim_end(page);
    return page;
}

}  // namespace ostrel_tui::read
