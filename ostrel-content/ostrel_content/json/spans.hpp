// The highlight tokens of a JSON text, from its lexical tokens: literals, member names (a string right
// before a colon), other strings, numbers and comments.
#pragma once

#include <string_view>
#include <vector>

#include "ostrel_content/code/token.hpp"

namespace ostrel_content::json {

std::vector<code::Span> spans(std::string_view text);

}  // namespace ostrel_content::json
