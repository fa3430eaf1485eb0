// A place in an editor's text: a row and a column counted in characters (Unicode scalar values), both
// from 0; never bytes and never screen cells.
#pragma once

#include <compare>
#include <cstddef>

namespace tevrol {

struct Position {
    std::size_t row = 0;
    std::size_t col = 0;
    friend auto operator<=>(const Position&, const Position&) = default;
};

// The placeholder of a character slot that the key handler has not filled yet.
inline constexpr char32_t no_char = 0xFFFFFFFF;

// Counts are carried out at most this many times.
inline constexpr std::size_t max_count = 999'999;

}  // namespace tevrol
