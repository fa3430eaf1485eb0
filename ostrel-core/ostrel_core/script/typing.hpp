// Typing in a script: Tab indents to the next multiple of four columns with blanks, Enter keeps the line's
// indentation and indents four more after a line that ends with ":". Both change the text in place at a
// caret counted in characters (an index past the end stands for the end) and give the caret after what
// they inserted.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel_core::script {

// Inserts 1 to 4 blanks at the caret, bringing its column to the next multiple of 4.
std::size_t indent(std::string& text, std::size_t caret);

// Inserts a line feed, the blanks and tabs the caret's line starts with (as far as they lie before the
// caret) and, when the line's text before the caret ends with ":" (trailing white space aside), four
// more blanks.
std::size_t on_enter(std::string& text, std::size_t caret);

}  // namespace ostrel_core::script
