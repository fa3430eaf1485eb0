// Word and character counts of a text, for the status line.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel_core::md {

struct Counts {
    std::size_t words = 0;
    std::size_t chars = 0;

    friend bool operator==(const Counts&, const Counts&) = default;
};

// Words are the non-empty runs between Unicode white space; characters are all Unicode scalar values,
// white space and line ends included (an invalid byte sequence counts as one).
Counts counts(std::string_view text);

}  // namespace ostrel_core::md
