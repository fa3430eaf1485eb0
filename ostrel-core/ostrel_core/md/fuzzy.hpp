// The fuzzy match score by which pickers and the command palette order their entries.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrel_core::md {

// Lower is better; none means no match. Both texts are lower-cased (full mapping). An empty query scores
// 0; a substring scores the byte position of its first occurrence; otherwise the query's characters in
// order score 100 plus the candidate characters passed over before the last of them matched.
// Allocates nothing once the calling thread's buffers have grown.
std::optional<std::size_t> fuzzy(std::string_view query, std::string_view candidate);

}  // namespace ostrel_core::md
