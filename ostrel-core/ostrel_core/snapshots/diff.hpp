// The line comparison behind the recovery view: what restoring a snapshot would change in a note.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::snapshots {

// Where a line of a comparison is: in both texts, only in the first, only in the second.
enum class Diff : std::uint8_t { Same, Removed, Added };

// One line of a comparison; the text views one of the compared texts.
using DiffLine = std::pair<Diff, std::string_view>;

// The lines of `a` and `b` (split at "\n", a carriage return kept in its line) compared: common first and
// last lines are cut off, the changed middle is matched by longest common subsequence (removed lines
// before added ones in a changed block) while it has at most 4,000,000 line pairs, and shown as all
// removed, then all added beyond that. The result views `a` and `b`.
std::vector<DiffLine> line_diff(std::string_view a, std::string_view b);

}  // namespace ostrel_core::snapshots
