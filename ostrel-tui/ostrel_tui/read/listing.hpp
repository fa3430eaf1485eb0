// Code on reading pages: the styles of highlighted runs by their kind, the language names of listing
// heads, and the limits that keep a listing of a large file cheap. The builder draws the rows
// (`Builder::code_line`, `Builder::file_lines`, listing.cpp); page makers pick the styles here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "termkit/style.hpp"

namespace ostrel_tui::read {

// Characters of a file line beyond this many are cut off (with " …") before the line is styled.
inline constexpr std::size_t kLineChars = 2000;

// The style of a highlighted run by its kind, the kinds numbered as the JSON lexer gives them (0 literals,
// 1 string values, 2 numbers, 3 comments, 4 keys); any other kind is drawn like a number. Without
// colours only comments (dim) and keys (bold) stand out.
termkit::Style kind_style(std::uint8_t kind, bool colours);

// The style of code that no highlighted run covers: yellow, or plain without colours.
termkit::Style code_style(bool colours);

// The name a listing's head shows for a text language code (0 "text" … 6 "tsv"); "text" for any other.
std::string_view lang_name(std::uint8_t lang);

}  // namespace ostrel_tui::read
