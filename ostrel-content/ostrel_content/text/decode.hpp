// Decoding the bytes of a text file: byte-order marks, UTF-16 found by its NUL bytes, UTF-8, and
// Windows-1252 for everything else, with every line end made a LF. Our own rules, not a charset guesser's:
// a file decodes the same way every time and everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_content::text {

// The encoding a text was found in (one byte).
enum class Encoding : std::uint8_t { Utf8 = 0, Utf16 = 1, Windows1252 = 2 };

// "UTF-8", "UTF-16" or "Windows-1252".
std::string_view label(Encoding e);

// The text of `bytes` and its encoding; none when the bytes are no text (NUL bytes that are not UTF-16).
// `cut` says the bytes are only the start of a file: a character cut short at the end is then dropped
// instead of making the whole text Windows-1252. The text holds no CR. Control characters are kept as
// they are: whoever draws the text must make them harmless.
std::optional<std::pair<std::string, Encoding>> decode(std::string_view bytes, bool cut);
// The same, taking the bytes: UTF-8 bytes (the usual case) become the text where they lie, without a copy.
std::optional<std::pair<std::string, Encoding>> decode_owned(std::string bytes, bool cut);

// UTF-16 in the given byte order, unpaired surrogates as U+FFFD; a last odd byte is dropped.
std::string utf16(std::string_view bytes, bool big_endian);

}  // namespace ostrel_content::text
