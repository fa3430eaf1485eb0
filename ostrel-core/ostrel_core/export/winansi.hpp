// The text of a PDF line in the standard fonts' WinAnsi encoding: which characters they can show, how wide
// each glyph is, and a line written as a PDF literal string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/export/line.hpp"

namespace ostrel_core::export_ {

// The WinAnsi code of a character (printable ASCII, U+00A0 to U+00FF and the 27 characters of 0x80 to
// 0x9F), none for anything the fonts cannot show.
std::optional<std::uint8_t> winansi(char32_t cp);

// The advance width of a WinAnsi code in thousandths of the font size: the standard Helvetica and
// Helvetica-Bold metrics, 600 for every Courier glyph.
std::uint16_t glyph_width(Face face, std::uint8_t code);

// The width in points of `text` at `size` as the PDF viewer draws it: a tab as a space, a character the
// fonts lack as "?".
float text_width(std::string_view text, Face face, float size);

// Appends `text` as a PDF literal string: "(", the WinAnsi bytes with "(", ")" and "\" escaped and codes
// above 0x7F in octal, ")". A tab is written as a space, anything else the fonts lack as "?".
void append_pdf_string(std::string& out, std::string_view text);

}  // namespace ostrel_core::export_
