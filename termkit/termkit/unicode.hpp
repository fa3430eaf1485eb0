// Unicode text as the terminal shows it: UTF-8 decoding that never fails, grapheme clusters and display
// widths. Every width in termkit, and in the editor and views drawn with it, comes from these functions,
// so that what is measured is what the cell buffer draws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "utf8kit/utf8.hpp"

namespace termkit {

inline constexpr char32_t replacement_char = utf8kit::replacement;

// A C0 control, DEL or a C1 control (U+0000–U+001F, U+007F–U+009F).
constexpr bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Decodes the character at `pos` and moves `pos` past it; bytes that are not UTF-8 read as U+FFFD by the
// rule every package shares (utf8kit/utf8.hpp). `pos` must be below text.size().
inline char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const utf8kit::Decoded d = utf8kit::decode(text, pos);
    pos += d.len;
    return d.cp;
}

inline void append_utf8(std::string& out, char32_t c) {
    utf8kit::append(out, c);
}

// The text with every ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
inline std::string to_valid_utf8(std::string_view text) {
    return utf8kit::lossy(text);
}

// Display width of one character: 0 for controls and for zero-width and combining characters, 2 for
// wide and fullwidth ones, 1 otherwise.
int char_width(char32_t c);

// End (byte offset) of the extended grapheme cluster that starts at `pos` (below text.size()).
std::size_t cluster_end(std::string_view text, std::size_t pos);

// Display width of one grapheme cluster: 0 when it holds a control character; otherwise the widest of
// its characters, and 2 for an emoji made wide by U+FE0F or a pair of regional indicators (a flag).
int cluster_width(std::string_view cluster);

// Sum of the cluster widths of a text (control characters count 0).
std::size_t text_width(std::string_view text);

// Columns a text takes when the cell buffer draws it: as `text_width`, but each control character
// counts 1, the blank it is drawn as.
std::size_t shown_width(std::string_view text);

// One grapheme cluster of a text: its bytes [start, end) and its display width.
struct Grapheme {
    std::size_t start = 0;
    std::size_t end = 0;
    int width = 0;
    friend bool operator==(const Grapheme&, const Grapheme&) = default;
};

std::vector<Grapheme> graphemes(std::string_view text);

}  // namespace termkit
