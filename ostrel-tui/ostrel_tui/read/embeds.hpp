// The two Markdown blocks that draw more than their own text: a note's front matter as a table of typed
// properties, and an embed, which pulls another file of the vault into the page (a note or a canvas at
// the top level only, documents, workbooks, text files and bases at any level, a placeholder line for
// the rest). `Builder::blocks` calls them; neither fails: what cannot be shown becomes a placeholder.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/md/doc/doc.hpp"
#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {

// The properties of `text` (the note drawn) as rows of a dim key column and the typed values; when its
// front matter is not YAML, the block's `entries` as they stand. Ends with a blank row. Keys become
// property links unless `nested`.
void properties_block(Builder& b, std::string_view text,
                      std::span<const std::pair<std::string, std::string_view>> entries, bool nested);

// The embedded file. Inside an embed (`nested`) notes and canvases are placeholders, so embeds never go
// deeper than one level.
void embed_block(Builder& b, const ostrel_core::md::doc::Block::Embed& embed, bool nested);

// Embedded texts are cut: at most this many lines of a text file or a document, rows of a table.
inline constexpr std::size_t kEmbedLines = 30;
inline constexpr std::size_t kEmbedRows = 15;

}  // namespace ostrel_tui::read
