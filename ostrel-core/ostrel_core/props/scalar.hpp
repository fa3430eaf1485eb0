// How a text is written as a YAML scalar in front matter: bare when YAML reads it back as the same
// text, else double-quoted with escapes.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_core::props {

// The text written as a YAML scalar, in double quotes when `quote` is set or `needs_quote` says so.
std::string scalar(std::string_view text, bool quote);

// Whether a text must be written in double quotes to read back as itself.
bool needs_quote(std::string_view text);

// Whether a character may not appear unescaped in a scalar.
bool unprintable(char32_t c);

}  // namespace ostrel_core::props
