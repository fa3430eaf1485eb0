// The two converters chosen by a file's kind: the document of a Word file or a presentation, and the
// Markdown of a workbook, a Word file or a presentation. Pure: a name and bytes in, a value out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/docx/converted.hpp"

namespace ostrel_content {

// A Word file or a presentation (by the kind of `name`) converted, its Markdown at most `max_markdown` bytes
// (0: the converter's own cap) and cut short with a closing line beyond; none for any other kind and when
// the converter gives none.
std::optional<docx::Converted> document(std::string_view name, std::vector<std::uint8_t> bytes,
                                        std::size_t max_markdown = 0);

// The Markdown of a workbook (at most `row_cap` rows a sheet, 0: all), a Word file or a presentation (the
// pictures dropped; at most `max_markdown` bytes as in `document`), by the kind of `name`; none for any other
// kind and when the converter gives none.
std::optional<std::string> markdown(std::string_view name, std::vector<std::uint8_t> bytes,
                                    std::size_t row_cap, std::size_t max_markdown = 0);

}  // namespace ostrel_content
