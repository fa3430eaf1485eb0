// Sections and folds over a note's lines: the lines a link anchor names (a heading or a block id), where
// the fold that starts at a line ends, which lines can start a fold, and unfolding around a line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel_core::md {

// A note's lines, without line ends.
using Lines = std::span<const std::string_view>;

// A range of line indexes, start inclusive, end exclusive.
struct LineRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const LineRange&, const LineRange&) = default;
};

// The lines that a link anchor (the text after "#") names: "^id" a block, anything else a heading
// (compared trimmed and lower-cased). None when it names nothing.
std::optional<LineRange> section(Lines lines, std::string_view anchor);
// The index of the first line after the fold that starts at `index` (index + 1: no fold). A heading folds
// to the next heading of its level or higher, a list item the lines indented deeper than it.
std::size_t fold_end(Lines lines, std::size_t index);
// The ascending indexes of the lines outside fenced code at which a fold hiding at least one line starts.
std::vector<std::size_t> foldable(Lines lines);
// Removes from `folded` (fold start lines) every fold that hides `line`, keeping the order of the rest.
void unfold_over(Lines lines, std::vector<std::size_t>& folded, std::size_t line);

// The level (1 to 6) of a heading line (unindented "#"s and a space), or 0.
int heading_level(std::string_view line);

}  // namespace ostrel_core::md
