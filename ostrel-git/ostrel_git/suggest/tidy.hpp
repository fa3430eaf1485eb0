// The language model's answer to a commit-message question, cleaned into the one line the Git panel offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel_git::suggest {

// The first line of `answer` that is neither blank nor a code fence, without a list mark, the quotes
// around it and the periods at its end, at most 72 characters (cut at a blank where one is); none when
// nothing with a letter or digit is left.
std::optional<std::string> tidy(std::string_view answer);

}  // namespace ostrel_git::suggest
