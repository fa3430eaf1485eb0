// The pretty form of a JSON text: one value, member or comment a line, two blanks of indent a level,
// values that follow each other at the top level on lines of their own. Works on the tokens alone, so
// broken JSON, JSON Lines and comments get a form too.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_content::json {

// The re-indented text, always ending with a LF. White space between tokens is dropped; the bytes of
// strings, words and comments are copied. Deep nesting would make the indents grow with the square of the
// text: a form that would pass 16 times the text's size and 1 MiB gives the text unchanged instead.
std::string format(std::string_view text);

}  // namespace ostrel_content::json
