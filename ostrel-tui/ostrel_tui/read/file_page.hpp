// The reading page of a text file (plain text, JSON, XML, YAML, HTML, CSV, TSV): its name, an info row
// with the language, size and encoding (and which form `v` switches to), a note when only the start of
// the file was read, then the table, the formatted text or the text as stored; a reader's message in
// place of all but the name.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "ostrel_content/text/doc.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// Rows of a CSV or TSV table and lines of a listing shown on a text file's page, until the user chose to
// read the file whole.
inline constexpr std::size_t kFileRows = 1000;
inline constexpr std::size_t kFileLines = 5000;

// `raw`: the user chose to see the file as stored rather than formatted or as a table. `whole`: the user
// chose to read the file whole ("Load the whole file"): every row and line is shown; otherwise a table or
// listing cut at its limit ends with the offer of that command.
Page file_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
               const ostrel_core::errors::Result<ostrel_content::text::Doc>& doc, bool raw, bool whole,
               std::size_t width, const theme::Theme& theme, const OpenText& open_text);

}  // namespace ostrel_tui::read
