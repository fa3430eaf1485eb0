// The `glob` and `search` tools: the vault's paths that match a pattern, and the lines of notes that hold a
// text. Both answer from what the vault holds in memory and read no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ostrel_agent/tools/answer.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_agent::tools {

// The paths of the notes and other files that match the pattern (case ignored), in byte order, at most
// 500 and a note of how many more; `bounded`.
Answer glob(const ostrel_core::vault::Vault& vault, std::string_view pattern);

// The lines of notes that hold the query (any case), "path:line: text" each, and the notes whose name holds
// it; in a folder or in the paths matching a pattern when `path` is given; at most `limit` (50 where not
// given, 0 counts as 1, at most 500) and a note of how many more; `bounded`.
Answer search(const ostrel_core::vault::Vault& vault, std::string_view query,
              std::optional<std::string_view> path, std::optional<std::uint64_t> limit);

}  // namespace ostrel_agent::tools
