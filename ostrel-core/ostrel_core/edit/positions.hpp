// Character positions and line bounds for the editor's text operations. The editor counts positions in
// characters (Unicode scalar values, each ill-formed UTF-8 byte counting as one); the note text model
// works in bytes. These convert between the two (`text::CharPos`, `text::ByteOffset`) and find the line
// around a byte offset.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "ostrel_core/text/offsets.hpp"

namespace ostrel_core::edit {

using text::ByteOffset;
using text::CharPos;

// The byte offset of the character at position `pos`; a position beyond the end gives the text's size.
ByteOffset byte_at(std::string_view text, CharPos pos);

// The character position of byte offset `byte` (which must start a character or be the text's size).
CharPos char_at(std::string_view text, ByteOffset byte);

// Byte offsets (plain counts, as the text operations work in bytes) of the start and the end of the line that
// holds `byte`: the start is just after the last
// "\n" before it (or 0), the end the first "\n" at or after it (or the text's end). An offset beyond the
// end stands for the end.
std::pair<std::size_t, std::size_t> line_bounds(std::string_view text, std::size_t byte);

}  // namespace ostrel_core::edit
