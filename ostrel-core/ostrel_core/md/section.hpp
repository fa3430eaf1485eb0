// Sections and folds over a note's lines: the lines a link anchor names (a heading or a block id), where
// the fold that starts at a line ends, which lines can start a fold, and unfolding around a line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::md {

// A range of line indexes: (start, end), end exclusive.
using LineRange = std::pair<std::size_t, std::size_t>;

// The functions take a note's lines without their line ends.

// The lines that a link anchor (the text after "#") names: "^id" a block, anything else a heading
// (compared trimmed and lower-cased). None when it names nothing.
std::optional<LineRange> section(std::span<const std::string_view> lines, std::string_view anchor);
// The index of the first line after the fold that starts at `index` (index + 1: no fold). A heading folds
// to the next heading of its level or higher, a list item the lines indented deeper than it.
std::size_t fold_end(std::span<const std::string_view> lines, std::size_t index);
// The ascending indexes of the lines outside fenced code at which a fold hiding at least one line starts.
std::vector<std::size_t> foldable(std::span<const std::string_view> lines);
// Removes from `folded` (fold start lines) every fold that hides `line`, keeping the order of the rest.
void unfold_over(std::span<const std::string_view> lines, std::vector<std::size_t>& folded, std::size_t line);

}  // namespace ostrel_core::md
