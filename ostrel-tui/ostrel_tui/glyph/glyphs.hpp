// Text as the terminal shows it: control characters as spaces, grapheme clusters with their display
// widths, and styled runs cut to a width. Widths come from termkit, so what is measured here is what the
// cell buffer draws. The reading pages, the base tables and the drawing all measure text with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/text.hpp"

namespace ostrel_tui::glyph {

// A control character (U+0000–U+001F, U+007F–U+009F) becomes a space; any other character stays.
char32_t shown_char(char32_t c);

// The text with every character passed through `shown_char`, and every byte that is not well-formed
// UTF-8 as U+FFFD, so nothing of it reaches the terminal raw. A U+0085 thus takes one byte, not two.
std::string shown(std::string_view text);
// `shown`, appended to `out`.
void shown_into(std::string& out, std::string_view text);

// One grapheme cluster of a text that takes part in its width: bytes [start, end) and display columns.
struct Glyph {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t width = 0;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// The grapheme clusters of the text, leaving out every cluster that holds a control character (the
// toolkit does not draw those; they have no glyph and no width).
std::vector<Glyph> glyphs(std::string_view text);
// `glyphs`, appended to `out` (so that a caller can reuse its vector).
void glyphs_into(std::vector<Glyph>& out, std::string_view text);

// A stretch of a text's glyphs as `glyphs` gives them: one grapheme cluster, or a run of consecutive
// one-byte clusters (each one column wide) that are all spaces or all printable ASCII other than space.
struct GlyphRun {
    enum class Kind : std::uint8_t { cluster, spaces, ascii };
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t width = 0;  // display columns: for a run of one-byte clusters its byte count
    Kind kind = Kind::cluster;
    friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

// The glyphs of the text with runs of one-byte clusters merged, appended to `out`: read one byte of
// such a run at a time, they are exactly `glyphs` (so a caller can lay plain text a run at a time).
void glyph_runs_into(std::vector<GlyphRun>& out, std::string_view text);

// Display columns of a text: the sum of its glyphs' widths.
std::size_t cols(std::string_view text);

// Runs cut to a width, and how many bytes of their texts were kept.
struct Kept {
    std::vector<termkit::Span> runs;
    std::size_t kept = 0;
};

// The runs cut to exactly `width` display columns with their styles kept: the glyph that would pass the
// width and everything after it go (later runs stay, with empty texts), and a run of spaces with no style
// pads a shorter result. The runs' texts are passed through `shown` first, so a control character takes
// the one column of the space it is drawn as. `kept` counts the bytes kept, not the padding.
Kept fit_kept(std::vector<termkit::Span> runs, std::size_t width);

}  // namespace ostrel_tui::glyph
