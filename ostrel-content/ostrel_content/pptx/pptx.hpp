// PowerPoint presentations (pptx, pptm, ppsx) to Markdown: one "## n. title" section per slide with its
// body text as lists, subtitles, tables, pictures and speaker notes as a quote, rules between slides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ostrel_content/docx/converted.hpp"

namespace ostrel_content::pptx {

// Each XML part is read up to 16 MiB, and all XML parts of one presentation together up to 256 MiB: many
// slides may share one deflate stream, so the per-part cap alone would let a small file inflate to gigabytes.
inline constexpr std::size_t kPartCap = std::size_t{16} << 20;
inline constexpr std::size_t kXmlBudget = std::size_t{256} << 20;
inline constexpr std::size_t kMaxSlides = 2000;
// Pictures: the first 400, up to 16 MiB each and 64 MiB together.
inline constexpr std::size_t kMaxPictures = 400;
inline constexpr std::size_t kPictureCap = std::size_t{16} << 20;
inline constexpr std::size_t kPictureBudget = std::size_t{64} << 20;

// Takes the file's bytes over. None when they are no ZIP package, "ppt/presentation.xml" cannot be read, or
// it or a slide that is read is not well-formed XML. A slide part that cannot be read (missing, over its cap,
// not UTF-8, past the XML budget) is left out and its number used up; a broken notes page only loses the
// notes; a picture that cannot be loaded keeps its reference but has no bytes.
std::optional<docx::Converted> open(std::vector<std::uint8_t> bytes);

}  // namespace ostrel_content::pptx
