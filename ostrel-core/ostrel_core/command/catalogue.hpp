// What the command palette lists besides the shell's own rows: the fixed catalogue of the core's commands
// with their English titles and key hints, the git entries that depend on the current tab, and one entry per
// script of the vault. Every function only reads and gives a new list.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/command/command.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_core::command {

// One catalogue row. The shell finds rows by their exact English title, so the titles are fixed texts;
// they are translated only where they are shown or ranked.
struct Entry {
    Command command;
    // "⌘" and one capital letter, or empty.
    std::string_view hint;
    std::string_view title;
};

// A translated title and its command.
using Titled = std::pair<std::string, Command>;

// The 37 rows, always in the same order.
std::vector<Entry> catalogue();

// The git entries for the current tab and the side-by-side setting: none, or those for a file history
// that can read more and for a changes tab (open its file, toggle the side-by-side view).
std::vector<Titled> git(const workspace::Tab& tab, bool diff_split);

// "Scripts: Run “…”" for every other file of the vault whose extension is "py" in any case, in the vault's
// order.
std::vector<Titled> scripts(const vault::Vault& vault);

}  // namespace ostrel_core::command
