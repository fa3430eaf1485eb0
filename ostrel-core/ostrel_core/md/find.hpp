// Search hits in a text without regard to case: both sides are lower-cased character by character with
// the full Unicode mapping (no folding: "ß" does not match "ss"), and every hit is mapped back to the
// byte range of the original characters it covers.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/text/offsets.hpp"

namespace ostrel_core::md {

// The non-overlapping hits of `query` in `text`, from left to right, as byte ranges [start, end) into
// `text`; none for an empty query.
std::vector<std::pair<text::ByteOffset, text::ByteOffset>> find_ranges(std::string_view text,
                                                                       std::string_view query);

}  // namespace ostrel_core::md
