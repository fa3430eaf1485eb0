// PowerPoint presentations (pptx, pptm, ppsx) to Markdown: one "## n. title" section per slide with its
// body text as lists, subtitles, tables, pictures and speaker notes as a quote, rules between slides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_content/docx/converted.hpp"

namespace ostrel_content::pptx {

// Each XML part is read up to 16 MiB, and all XML parts of one presentation together within the package's
// XML budget (pack/budget.hpp): many slides may share one deflate stream, so the per-part cap alone would
// let a small file inflate to gigabytes.
inline constexpr std::size_t kPartCap = std::size_t{16} << 20;
inline constexpr std::size_t kMaxSlides = 2000;
// Pictures: the first 400, up to 16 MiB each and 64 MiB together.
inline constexpr std::size_t kMaxPictures = 400;
inline constexpr std::size_t kPictureCap = std::size_t{16} << 20;
inline constexpr std::size_t kPictureBudget = std::size_t{64} << 20;

// Takes the file's bytes over. None when they are no ZIP package, "ppt/presentation.xml" cannot be read, or
// it or a slide that is read is not well-formed XML. A slide part that cannot be read (missing, over its cap,
// not UTF-8) is left out and its number used up; a broken notes page only loses the notes; a picture that
// cannot be loaded keeps its reference but has no bytes.
// The Markdown holds at most `max_markdown` bytes (0: no cap of the caller's) and never more than the XML
// budget. When the budget is spent or a slide would pass the Markdown cap, that slide and all after it are
// not given: the Markdown ends with the line "[n more slides are not given.]" and nothing more is read.
std::optional<docx::Converted> open(std::vector<std::uint8_t> bytes, std::size_t max_markdown = 0);

// The line that ends a presentation cut short, `n` (> 0) slides not given.
std::string slides_not_given(std::size_t n);

}  // namespace ostrel_content::pptx
