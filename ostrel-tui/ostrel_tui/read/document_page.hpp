// The reading page of a Word document or a presentation: its name, an info row saying it is shown as
// text and not changed here, then its Markdown conversion drawn as note blocks; a reader's message in
// place of all but the name.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// `markdown` is the document's Markdown (pictures as their descriptions) or the reader's message.
Page document_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
                   const ostrel_core::errors::Result<std::string>& markdown, std::size_t width,
                   const theme::Theme& theme, const OpenText& open_text);

}  // namespace ostrel_tui::read
