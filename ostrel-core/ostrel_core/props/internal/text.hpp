// Unicode white space and lower-casing for the front-matter code, kept inside the props module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel_core::props::internal {

// The code point at byte `at` and its length in bytes; an invalid sequence gives U+FFFD and length 1.
char32_t decode(std::string_view text, std::size_t at, std::size_t* len);

bool is_space(char32_t c);  // Unicode White_Space

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);  // only white space, or empty

// Full Unicode lower-casing, one character at a time (no context rules).
std::string lower(std::string_view text);

}  // namespace ostrel_core::props::internal
