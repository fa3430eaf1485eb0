// The plain cursor motions' shared rules: character classes for word motions, the line-end limit of a
// mode, and the Visual selection following the cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "tevrol/lines.hpp"
#include "tevrol/state/mode.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions::motion {

enum class CharacterClass : std::uint8_t { None, Word, Punctuation, Whitespace };

CharacterClass class_of(char32_t c);
CharacterClass class_at(const Lines& lines, Position p);
// Two characters are of one big-word kind when both are whitespace or both are not.
inline bool same_kind(CharacterClass a, CharacterClass b, bool big) {
    if (!big) return a == b;
    return (a == CharacterClass::Whitespace) == (b == CharacterClass::Whitespace);
}

// The last column a motion may reach in a row: the last character in Normal mode, the position after it
// in the other modes.
std::size_t line_end_limit(const Lines& lines, std::size_t row, state::EditorMode mode);

// In Visual mode with a selection, lets the selection follow the cursor (line-wise: whole rows from the
// anchor's row to the cursor's; character-wise: the end becomes the cursor).
void follow_cursor(state::EditorState& s);

// The column where the word-backward motion lands from (row, col), by its steps on one row (col > 0).
std::size_t word_backward_target(const Line& line, std::size_t col);

}  // namespace tevrol::actions::motion

namespace tevrol::helper {

// The bracket that pairs with the one at (row, col): ( ) [ ] { }, searched forwards for an opening and
// backwards for a closing bracket, counting nesting of the same kind; none otherwise.
std::optional<Position> find_matching_bracket(const Lines& lines, std::size_t row, std::size_t col);

}  // namespace tevrol::helper
