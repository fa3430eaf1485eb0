/*
 * Turns the arguments into one of five outcomes and builds the fixed texts printed for two of
 * them. `parse` returns as soon as an argument decides, and the only thing it carries from one
 * argument to the next is the folder.
 */
#include "ostrel_tui/cli/command_line.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_tui::cli {

// `a -h` gives `Help`, since one folder decides nothing yet, while `a b -h` gives `Usage` at `b`.
Parsed parse(std::span<const std::string> args) {
    std::optional<std::string> dir;
    for (const std::string& arg : args) {
        // An argument that is not UTF-8 is a folder whatever it begins with.
        if (ostrel_core::text::is_valid_utf8(arg)) {
            if (arg == "-h" || arg == "--help") return Help{};
            if (arg == "-V" || arg == "--version") return Version{};
            if (arg == "--keys") return KeyList{};
            // A lone "-" is too short to be an option and falls through as a folder, as does an
            // empty argument. The message quotes only arguments that are valid UTF-8.
            if (arg.size() >= 2 && arg[0] == '-') return Usage{"unknown option \u201c" + arg + "\u201d"};
        }
        if (dir) return Usage{"only one vault folder can be given"};
        dir = arg;
    }
    return Run{std::move(dir)};
}

std::string help_text(std::string_view program) {
    std::string out;
    out += "Quondel in the terminal: the vault, tabs and settings of the window, over SSH as well.\n";
    out += "\n";
    out += "Usage: ";
    out += program;
    out += " [VAULT_DIR]\n";
    out += "\n";
    out += "  VAULT_DIR      the vault to open (default: the one open last)\n";
    out += "  --keys         print the key table as Markdown and exit\n";
    out += "  -h, --help     print this help and exit\n";
    out += "  -V, --version  print the version and exit\n";
    out += "\n";
    out += "The same app starts as `quondel-tui [VAULT_DIR]` and as `quondel --tui [VAULT_DIR]`.\n";
    out += "In the app, ? (F1 in the editor) lists the keys; q quits, saving first.\n";
    return out;
}

std::string version_line(std::string_view program) {
    return std::string(program) + " 0.4.0\n";
}

}  // namespace ostrel_tui::cli
