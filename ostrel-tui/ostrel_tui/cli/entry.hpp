// The shell's entry: reads the command line and prints the help, the version or the key list, or runs the
// terminal session on the vault folder given; turns the outcome into the exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel_tui::app {
struct Hosts;
}

namespace ostrel_tui::cli {

// `args` are the process arguments after the program's own name, as raw bytes; `program` is the name used
// in every message; `hosts` fill the core's host slots (none: a session without them). Gives 0 (done), 1
// (the session failed; its error is on standard error) or 2 (usage).
std::uint8_t main(std::span<const std::string> args, std::string_view program);
std::uint8_t main(std::span<const std::string> args, std::string_view program, const app::Hosts& hosts);

}  // namespace ostrel_tui::cli
