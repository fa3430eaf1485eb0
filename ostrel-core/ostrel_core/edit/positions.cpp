/*
 * Converts between character and byte positions by walking the text from its start, so each
 * conversion costs time in proportion to the offset.
 */
#include "ostrel_core/edit/positions.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::edit {

ByteOffset byte_at(std::string_view text, CharPos at) {
    std::size_t pos = at.value();
    std::size_t i = 0;
    while (pos > 0 && i < text.size()) {
        i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : text::decode_at(text, i).len;
        --pos;
    }
    return ByteOffset(i);
}

CharPos char_at(std::string_view text, ByteOffset at) {
    const std::size_t byte = at.value();
    return CharPos(text::char_count(text.substr(0, byte < text.size() ? byte : text.size())));
}

std::pair<std::size_t, std::size_t> line_bounds(std::string_view text, std::size_t byte) {
    if (byte > text.size()) byte = text.size();
    // The search starts one byte earlier because a "\n" at `byte` ends this line: in "a\nb", byte
    // 1 gives 0 to 1. At byte 0 the subtraction would wrap and search the whole text.
    std::size_t start = byte == 0 ? std::string_view::npos : text.rfind('\n', byte - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = text.find('\n', byte);
    return {start, end == std::string_view::npos ? text.size() : end};
}

}  // namespace ostrel_core::edit
