// The reading page of a note (`page_with`): a whole page, a title row, a blank row, then the content; it
// never fails.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// The page of the note at `path`: its name as a bold title, a blank row, then its text (the pending edit
// when there is one) drawn block by block with the folded lines; empty rows at the end are dropped, the
// title always stays. A path that is no note of the vault shows its title alone.
Page page_with(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path, std::size_t width,
               const theme::Theme& theme, std::span<const std::size_t> folded, const OpenText& open_text);

// Drops the rows at the end that show nothing (display width 0), never the first, and whatever pointed
// at them.
void trim_end(Page& page);

}  // namespace ostrel_tui::read
