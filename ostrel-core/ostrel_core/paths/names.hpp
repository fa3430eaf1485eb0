// Small formatters around paths: the name shown for a vault, numbers with thousands separators, and a
// folder typed by the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::paths {

// The last component as display text; the display text of the whole path when it has none ("/").
std::string vault_name(const Path& folder);
// Decimal digits with "," between groups of three from the right.
std::string thousands(std::uint64_t n);
// A folder typed by the user: trimmed, "~" and "~/..." taken from the home folder, made absolute against
// the current folder without resolving links. Reads the environment and the current folder.
Path typed_dir(std::string_view text);

}  // namespace ostrel_core::paths
