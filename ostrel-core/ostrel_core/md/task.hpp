// Task lines ("- [ ] text", "* [x] text"): reading one and switching its status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::md {

// A task line read.
struct Task {
    // The text after the task box (a view into the line).
    std::string_view text;
    // Byte position of the status character in the untrimmed line.
    std::size_t pos = 0;
    // True for any status other than a space.
    bool done = false;

    friend bool operator==(const Task&, const Task&) = default;
};

std::optional<Task> task(std::string_view line);
// The line with its status switched (a space becomes "x", anything else a space), or none for a line
// that is no task.
std::optional<std::string> toggle_task(std::string_view line);

}  // namespace ostrel_core::md
