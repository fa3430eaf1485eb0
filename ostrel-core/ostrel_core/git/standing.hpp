// Where the repository stood when the user confirmed a git question: the branch, HEAD and merge head as
// shown then. A changing operation that carries one is refused when the repository has moved on since.
#pragma once

#include <optional>
#include <string>

namespace ostrel_core::git {

struct Standing {
    std::optional<std::string> branch;
    std::optional<std::string> head;
    std::optional<std::string> merge_head;

    friend bool operator==(const Standing&, const Standing&) = default;
};

}  // namespace ostrel_core::git
