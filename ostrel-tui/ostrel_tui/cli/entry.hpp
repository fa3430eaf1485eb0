// The shell's entry: reads the command line and prints the help, the version or the key list, or runs the
// terminal session on the vault folder given; turns the outcome into the exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel_tui::cli {

// `args` are the process arguments after the program's own name, as raw bytes; `program` is the name used
// in every message. Gives 0 (done), 1 (the session failed; its error is on standard error) or 2 (usage).
std::uint8_t main(std::span<const std::string> args, std::string_view program);

}  // namespace ostrel_tui::cli
