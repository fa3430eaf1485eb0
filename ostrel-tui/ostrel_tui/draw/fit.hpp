// Fitting texts into a width or a number of screen rows. Widths are terminal columns counted over
// grapheme clusters as the cell buffer draws them, so a fitted text never takes more columns on screen
// than it was fitted to: wide characters count 2, combining marks and emoji sequences count with their
// cluster, and a control character counts 1, the blank it is drawn as.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_tui::draw {

// The columns a text takes on screen.
std::size_t columns(std::string_view text);

// The text when it is at most `width` columns wide; else its longest start that leaves one column,
// followed by "…". Cut to 0 columns a text that takes any room becomes empty, without "…".
std::string cut(std::string_view text, std::size_t width);

// The text wrapped at single spaces into lines of at most `width` columns. Two spaces in a row keep the
// empty word between them; a line starts with a word, never a space; a word wider than a line stands
// alone and is cut with "…". The empty text gives one empty line.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// The lines of the text (split at line feeds) that fit into `rows` screen rows of `width` columns, a
// line taking one row per started `width` columns. The first line that does not fit whole is cut with
// "…" into the rows left and ends the result; with no row left the rest is dropped.
std::vector<std::string> text_of(std::string_view text, std::size_t width, std::size_t rows);

}  // namespace ostrel_tui::draw
