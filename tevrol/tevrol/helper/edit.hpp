// The two text edits that typing is made of: one character at the cursor, and a line break.
#pragma once

#include "tevrol/lines.hpp"

namespace tevrol::helper {

// Inserts one character at the cursor (a line feed breaks the line). A cursor row equal to the number of
// lines gets an empty line first; a column past the line's end becomes its last column. Unless `stay`
// is set, the cursor moves past the character.
void insert_char(Lines& lines, Position& cursor, char32_t c, bool stay = false);
// Breaks the line at the cursor; the cursor goes to the start of the next line.
void line_break(Lines& lines, Position& cursor);

}  // namespace tevrol::helper
