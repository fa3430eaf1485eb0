// The reading page of a workbook: its name, an info row with the number of sheets, then each sheet under
// a heading with its name and number of data rows, as a table of at most 1000 rows (every row once the user
// chose to read the file whole); a reader's message in place of all but the name.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "ostrel_content/sheets/book.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// Rows of a sheet's table shown under its header.
inline constexpr std::size_t kSheetRows = 1000;

Page book_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
               const ostrel_core::errors::Result<ostrel_content::sheets::Book>& book, bool whole,
               std::size_t width, const theme::Theme& theme, const OpenText& open_text);

}  // namespace ostrel_tui::read
