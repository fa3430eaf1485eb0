// What the pages of files other than notes share: a builder set up for the page, the bold title, the dim
// info and note rows, a reader's message in the error style, the blank row between head and body, and a
// Markdown body (a converted document, a script's output, the chat) drawn as note blocks. Every page of a
// document, workbook, text file, script, script output and the chat is made of these.
#pragma once

#include <cstddef>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"
#include "termkit/style.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// A builder for a page of the width (at least 1) and theme that reads links, embeds and bases from the
// core's vault and other files through `open_text`; `path` is the page's own file, when it has one.
Builder page_builder(const ostrel_core::app::Core& core, const ostrel_core::paths::Path* path,
                     std::size_t width, const theme::Theme& theme, const OpenText& open_text);

// One text wrapped to the width in one style (control characters are shown as blanks); the styles are
// those of `look`.
void text_row(Builder& b, std::string_view text, termkit::Style style);
// A row holding only the prefix, unless the last row already is one.
void separator(Builder& b);
// The file name of the path (invalid UTF-8 shown as U+FFFD) as the bold title.
void file_title(Builder& b, const ostrel_core::paths::Path& path);
// The extension of the path upper-cased; empty without one.
std::string upper_extension(const ostrel_core::paths::Path& path);

// Draws Markdown text as note blocks, with a line feed in front so that a first line of "---" opens no
// properties block.
void markdown_body(Builder& b, std::string_view markdown);
// The page of the builder with its empty end rows dropped (never the first row) and without task boxes:
// the Markdown of these pages is no note, so there is no line of a file a box could tick.
Page trimmed(Builder&& b);

}  // namespace ostrel_tui::read
