// The reading page of a canvas tab: a board cannot be drawn in a terminal, so the page shows its outline
// (the cards in reading order under their groups, then the arrows; `Builder::canvas`) under the canvas's
// name. The page reads the text the application holds, so unsaved changes show; it never fails.
#pragma once

#include <cstddef>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// The page of the canvas at `path` from its text (empty when the application does not hold it open, which
// shows an empty board): the name as a bold title, a dim note that only the outline is shown, a blank row
// and the outline; a text that is no board gives one error row instead, and nothing is written back.
Page canvas_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
                 std::string_view text, std::size_t width, const theme::Theme& theme,
                 const OpenText& open_text);

}  // namespace ostrel_tui::read
