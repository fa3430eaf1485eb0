// Footnote numbers and block ids for the reading view. Footnotes are numbered by first reference in the
// note's text, inline footnotes ("^[text]") counting as "^1", "^2", ... in their own order.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ostrel_core::md {

// The 1-based number of the footnote `label` (an inline footnote is asked for as "^" and its
// `inline_note_index`); 0 when the label is never referenced. Definition lines do not count.
std::size_t footnote_num(std::span<const std::string_view> lines, std::string_view label);

// The 1-based position of the inline footnote whose text is `text` among the note's inline footnotes;
// 0 when there is none.
std::size_t inline_note_index(std::span<const std::string_view> lines, std::string_view text);

// The line without a trailing block id (" ^" and ASCII letters, digits or "-"), trimmed at its end; the
// line unchanged when it has none.
std::string_view strip_block_id(std::string_view line);

}  // namespace ostrel_core::md
