// The two wire messages the runner's start and end need: the `start` line read and the `done` line
// written. The one place where the runner meets the wire's reader and writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quondel_script {

// What the `start` message carries.
struct StartMessage {
    std::string path;    // the script's vault path, "/" between folders
    std::string source;  // the script's text
    std::string vault;   // the vault folder on the host
    std::uint64_t memory = 0;
    std::uint64_t seconds = 0;
};

// The `start` message of one line (without its line end); nothing when the line is no valid message or
// another message than `start`.
std::optional<StartMessage> read_start(std::string_view line);

// The `done` line with its line end: the error text, or null when the script completed.
std::string done_line(const std::optional<std::string>& error);

// What the runner writes to standard error when the first line is no `start`, with its line end.
inline constexpr std::string_view kNotByHand =
    "quondel-script runs a script for Quondel, which starts it; it is not run by hand.\n";

}  // namespace quondel_script
