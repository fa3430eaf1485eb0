// What the command palette lists besides the shell's own rows: the fixed catalogue of the core's commands
// with their English titles and key hints, the git entries that depend on the current tab, and one entry per
// script of the vault. Every function only reads and gives a new list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/command/command.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_core::git {
struct Log;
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

// The git entries: "Git: Show more of the file history" when the git service holds a file history
// (`history`; none without a service) that can read more commits, is not reading more now and is the
// history of the file the git views are about (`about`); then, on a changes tab, those that open its file
// and toggle the side-by-side view (from `diff_split`, the setting as it is).
std::vector<Titled> git(const git::Log* history, const std::optional<Path>& about, const workspace::Tab& tab,
                        bool diff_split);

// "Scripts: Run “…”" for every other file of the vault whose extension is "py" in any case, in the vault's
// order.
std::vector<Titled> scripts(const vault::Vault& vault);

}  // namespace ostrel_core::command
