// Unicode white space for the Markdown of converted documents: trimming, blank tests, and the small number
// readers that the Word parts need.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel_content::docx {

// Whether the code point is Unicode white space (White_Space: tab to carriage return, blank, NEL, no-break
// space, the U+2000 spaces, line and paragraph separators, and the like).
bool is_white(char32_t cp);

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Empty or white space only.
inline bool is_blank(std::string_view s) {
    return trim_start(s).empty();
}

// A decimal number 0 to 255 with an optional leading "+" (as an attribute value is written); none otherwise.
std::optional<std::uint8_t> small_number(std::string_view s);

}  // namespace ostrel_content::docx
