// Where the rows of a diff page come from: every screen row of the diff part names the diff row (or
// side-by-side pair) it belongs to and the stretch of the left and right line it shows. The index is built
// once per page width; the rows themselves are drawn from it for the visible range only (diff_lines.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::git {

// A stretch of a line's text: bytes [start, end).
struct Seg {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const Seg&, const Seg&) = default;
};

// One screen row of the diff part: the stretches of the left and the right line shown on it, the diff row
// (or pair) it belongs to, and whether it is the first screen row of that row. One column uses `left`.
struct At {
    std::optional<Seg> left;
    std::optional<Seg> right;
    std::size_t row = 0;
    bool first = false;
    friend bool operator==(const At&, const At&) = default;
};

// The diff part of a page: its screen rows, what the page shows, the rows above the diff part, the width
// of a number field (n, its last column a space), of a text column (m), of the page, and the layout.
struct DiffIndex {
    std::vector<At> at;
    ostrel_core::paths::Path path;
    std::optional<std::string> commit;
    std::size_t head = 0;
    std::size_t n = 5;
    std::size_t m = 1;
    std::size_t width = 1;
    bool side = false;
};

// A line's text as shown: a tab becomes four spaces, every control character one space, and a byte that
// is not well-formed UTF-8 the replacement character.
std::string shown(std::string_view text);

// The columns of a line's text as the diff counts them: a tab 4, a control character 1, any other
// character its display width.
std::size_t diff_columns(std::string_view text);

// The stretches of a text wrapped at `m` columns: each ends before the character that would make it
// wider, but holds at least one character; an empty text gives one empty stretch. Appended to `out`.
void segments(std::string_view text, std::size_t m, std::vector<Seg>& out);

// The width of a number field for the largest line number: one more than its digits, at least 5.
std::size_t number_width(std::uint32_t largest);

// Whether a page of this width shows a diff side by side when that is chosen.
bool side_by_side(std::size_t width, bool chosen);

// The index of a file diff laid out for a page width (at least 1), below `head` rows.
DiffIndex index_diff(const ostrel_core::git::FileDiff& diff, std::size_t width, bool side, std::size_t head);

}  // namespace ostrel_tui::git
