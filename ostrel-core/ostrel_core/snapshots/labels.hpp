// Display texts for snapshot times (also used for the times of git commits).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrel_core::snapshots {

// The local time "%Y-%m-%d %H:%M" in the system time zone; the empty text outside the years -9999 to 9999.
std::string fmt_ts(std::int64_t unix_seconds);
// `fmt_ts` of each time; the n-th repeat (n >= 2) of a label becomes "<label> (n)".
std::vector<std::string> snap_labels(std::span<const std::int64_t> times);

}  // namespace ostrel_core::snapshots
