/*
 * Formats a commit's time with the formatter from the snapshot labels.
 */
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/snapshots/labels.hpp"

namespace ostrel_core::git {

std::string Commit::date() const {
    return snapshots::fmt_ts(time);
}

}  // namespace ostrel_core::git
