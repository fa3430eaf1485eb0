// Line ends of a note: its kind (LF or CRLF) and making a text's line ends uniform before it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::md {

// The line-end kind of a note.
enum class Eol : std::uint8_t { Lf = 0, Crlf = 1 };

// The text with every line end ("\n" and all "\r" right before it) made "\n", or "\r\n" with `crlf`.
// None when the text is uniform already: the caller keeps the text it has, and nothing is copied. Text
// after the last "\n" and a "\r" not followed by "\n" stay.
std::optional<std::string> unify(std::string_view text, bool crlf);
// `unify` for an owned text: the same text moved back when nothing changes.
std::string unified(std::string text, bool crlf);

}  // namespace ostrel_core::md
