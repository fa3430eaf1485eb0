// The command line of quondel-tui: the five outcomes of reading the arguments, and the fixed help and
// version texts. Nothing here is translated: the user's language is known only once the settings are read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_tui::cli {

// Open the vault folder given (its raw bytes, which need not be UTF-8), or the one open last.
struct Run {
    std::optional<std::string> dir;
    friend bool operator==(const Run&, const Run&) = default;
};
struct Help {
    friend bool operator==(const Help&, const Help&) = default;
};
struct Version {
    friend bool operator==(const Version&, const Version&) = default;
};
struct KeyList {
    friend bool operator==(const KeyList&, const KeyList&) = default;
};
// A usage error with its message.
struct Usage {
    std::string message;
    friend bool operator==(const Usage&, const Usage&) = default;
};

using Parsed = std::variant<Run, Help, Version, KeyList, Usage>;

// Reads the arguments after the program's name in order and stops at the first that decides: an option
// wins over everything after it, a second folder is an error even when an option follows.
Parsed parse(std::span<const std::string> args);

// The help text, every line ending in a line feed.
std::string help_text(std::string_view program);
// "quondel-tui 0.4.0" and a line feed.
std::string version_line(std::string_view program);

}  // namespace ostrel_tui::cli
