// Ticking a task line of a note's text in place, for the commands and scripts that tick tasks without the
// editor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::vault::files {

// The text with line `line` (0-based, lines split at "\n") ticked or unticked; none when that line does
// not exist or is no task.
std::optional<std::string> toggle_task_line(std::string_view text, std::size_t line);

}  // namespace ostrel_core::vault::files
