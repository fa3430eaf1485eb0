// The tags of a text: "#" after white space (or at the start) followed by letters, digits, "-", "/" or
// "_", with at least one character that is not a digit.
#pragma once

#include <string_view>
#include <vector>

namespace ostrel_core::md {

// Each tag with its leading "#" (views into `text`), in order, repeats included. Code and headings are not
// special here: callers pass the lines they want searched.
std::vector<std::string_view> tags_in(std::string_view text);
// The same tags added to the end of `out`, for a caller that reads many texts into one list.
void tags_into(std::string_view text, std::vector<std::string_view>& out);

}  // namespace ostrel_core::md
