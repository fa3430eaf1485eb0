/*
 * Draws the page top down on one `Builder`: the title, then either the reader's message or the
 * info row, the separator and the converted text, with an early return wherever nothing more can
 * follow.
 */
#include "ostrel_tui/read/document_page.hpp"

#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/read_parts.hpp"

namespace ostrel_tui::read {

namespace document_page_cpp {

// An empty text counts as space too, since the search then finds nothing; a no-break space does
// not, as its bytes are not in the set.
bool only_space(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace document_page_cpp

Page document_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
                   const ostrel_core::errors::Result<std::string>& markdown, std::size_t width,
                   const theme::Theme& theme, const OpenText& open_text) {
    using ostrel_core::i18n::tr;
    Builder b = page_builder(core, &path, width, theme, open_text);
    file_title(b, path);
    // This test has to come before `*markdown` is read below: a failed result holds no text.
    if (!markdown) {
        text_row(b, markdown.error().text(), look::error(theme.colours));
        return std::move(b).take();
    }
    text_row(b, upper_extension(path) + " · " + std::string(tr("shown as text; it is not changed here")),
             look::dim());
    separator(b);
    if (document_page_cpp::only_space(*markdown)) {
        text_row(b, tr("This document is empty."), look::dim());
        return std::move(b).take();
    }
    markdown_body(b, *markdown);
    return trimmed(std::move(b));
}

}  // namespace ostrel_tui::read
