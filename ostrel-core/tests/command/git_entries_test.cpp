// The palette's git entries: reading more of a file history only when the history held can read more, is
// not reading now and is the history of the file the git views are about; a changes tab's two entries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/command/catalogue.hpp"
#include "ostrel_core/git/report.hpp"

namespace git_entries_test {

namespace C = ostrel_core::command;
using ostrel_core::git::Log;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;

// Each row calls C::git with a history, the file the git views are about and a tab, then compares
// the whole list of titles, so a missing entry and a wrong order both fail.
TEST(CommandGit, MoreHistoryOnlyForTheFileShownWhileMoreCanBeRead) {
    const std::string more = "Git: Show more of the file history";
    const std::string open = "Git: Open the file of these changes";
    const std::string split = "Git: Toggle changes side by side";
    // The base history has more to read and no reading under way. The two copies below each change
    // one flag of it, so their empty results can come from that flag alone.
    const Log can{Path("a.md"), {}, std::nullopt, true, false, false};
    Log reading = can;
    reading.reading = true;
    Log all_read = can;
    all_read.more = false;
    Tab note;
    note.kind = Tab::Note;
    note.path = Path("a.md");
    Tab changes = note;
    changes.kind = Tab::Changes;
    struct Case {
        const char* name;
        const Log* history;
        std::optional<Path> about;
        Tab tab;
        std::vector<std::string> want;
    };
    // A null history stands for no git service: the rows for a changes tab show that its two
    // entries do not need one, and that the history entry goes before them.
    const Case cases[] = {
        {"no git service", nullptr, Path("a.md"), note, {}},
        {"a history that can read more", &can, Path("a.md"), note, {more}},
        {"reading more now", &reading, Path("a.md"), note, {}},
        {"everything read", &all_read, Path("a.md"), note, {}},
        {"the history of another file", &can, Path("b.md"), note, {}},
        {"no file the git views are about", &can, std::nullopt, note, {}},
        {"a changes tab", nullptr, Path("a.md"), changes, {open, split}},
        {"a changes tab and more history", &can, Path("a.md"), changes, {more, open, split}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        std::vector<C::Command> commands;
        for (auto& [title, command] : C::git(c.history, c.about, c.tab, false)) {
            got.push_back(title);
            commands.push_back(command);
        }
        EXPECT_EQ(got, c.want);
        // Titles and commands are collected in step, so index 0 is the command of the first title.
        // The emptiness check has to come first, as several rows give no entries.
        if (!got.empty() && got[0] == more) {
            EXPECT_EQ(commands[0], C::Command{C::Command::GitMore{}});
        }
    }
}

}  // namespace git_entries_test
