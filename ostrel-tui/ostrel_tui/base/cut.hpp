// Fitting the texts of base tables to display widths: control characters shown as blanks, widths counted
// over grapheme clusters, texts and styled lines cut with "…". Every text a base table takes from the core
// passes `shown` before it is measured or drawn.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "termkit/text.hpp"

namespace ostrel_tui::base {

// The text with each control character (below 32, and 127 to 159) as a blank; bytes that are not
// well-formed UTF-8 become U+FFFD.
std::string shown(std::string_view text);

// Display columns of a text, over grapheme clusters; a cluster holding a control character counts 0.
std::size_t width(std::string_view text);

// The text cut to `w` columns: unchanged when it fits, else its longest run of leading clusters narrower
// than `w` followed by "…"; empty for a width of 0.
std::string cut(std::string_view text, std::size_t w);

// The line cut to `w` columns: spans kept whole while they fit, the first that does not is cut with `cut`
// in its style, and the spans after it are dropped.
termkit::Line cut_line(const termkit::Line& line, std::size_t w);

}  // namespace ostrel_tui::base
