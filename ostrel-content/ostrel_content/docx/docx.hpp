// Word documents (docx, docm) to Markdown: headings, lists, quotes, bold, italic, strike-through, links,
// tables, line breaks and pictures are kept; everything else (fonts, layout, headers, footnotes, comments,
// tracked deletions, fields) is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ostrel_content/docx/converted.hpp"

namespace ostrel_content::docx {

// Each XML part is read up to 64 MiB, and all of them together within the package's XML budget
// (pack/budget.hpp); pictures up to 16 MiB each, 64 MiB together, the first 200 only.
inline constexpr std::size_t kPartCap = std::size_t{64} << 20;
inline constexpr std::size_t kPictureCap = std::size_t{16} << 20;
inline constexpr std::size_t kPictureBudget = std::size_t{64} << 20;
inline constexpr std::size_t kMaxPictures = 200;

// Takes the file's bytes over. None when they are no ZIP package, the document part is missing, over its
// cap or the XML budget, or not UTF-8, or it is not well-formed XML (nesting deeper than 4,096 elements
// included). A missing or damaged styles, numbering or relationship part only loses what it would have
// added; a picture that cannot be read keeps its line but has no bytes.
// The Markdown holds at most `max_markdown` bytes (0: no cap of the caller's) and never more than the XML
// budget; a document that would give more is cut after its last block that fits, and ends with the line
// kRestNotGiven. Nothing after the cut is read.
std::optional<Converted> open(std::vector<std::uint8_t> bytes, std::size_t max_markdown = 0);

}  // namespace ostrel_content::docx
