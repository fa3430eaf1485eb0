// What the user is told of a merge's conflicts, by who can settle them and whether the agent can help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/git/report.hpp"

namespace said_test {

using ostrel_core::git::Conflicts;
using ostrel_core::paths::Path;

// Names run from 0, so files(7, "y") gives y0.md to y6.md and files(0, "y") gives an empty list.
// The wanted texts below spell these names out, so the pattern and those texts change together.
std::vector<Path> files(std::size_t n, const char* stem) {
    std::vector<Path> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(std::string(stem) + std::to_string(i) + ".md");
    return out;
}

// Ends without a space or line break, because the cases either stop here or put " (…)" about the
// agent straight after it.
const std::string yourself =
    "To settle a file yourself: edit it until no conflict markers (<<<<<<<, >>>>>>>) are left, mark it as "
    "resolved in the Git panel, and conclude the merge there when none is left.";

// The text is built from paragraphs parted by a blank line, in a fixed order: the total, the files
// the agent may not touch, the files outside the vault, then how to settle a file yourself. That
// last paragraph is left out just when the agent is ready and has at least one file it may settle.
TEST(ConflictsSaid, ByWhoCanSettleThem) {
    struct Case {
        const char* name;
        std::size_t agents;
        std::size_t yours;
        // Only a number: these files are not named and do not enter the total of the first
        // sentence.
        std::size_t outside;
        // 0 is a ready agent, 1 one that is set up but cannot be reached, 2 none at all. The
        // values 1 and 2 each add their own remark after the instructions.
        std::uint8_t agent;
        std::string want;
    };
    // The total is agents plus yours: 1 and 7 give "8 files", with the 3 outside told apart as "3
    // more". Up to five of yours are named; with 7 the list stops after y4.md and ends in "…",
    // with exactly 5 it has no "…". One file changes the wording too: "1 of them is" and "it" in
    // place of "are" and "them".
    const Case cases[] = {
        {"the agent is ready and may help", 2, 0, 0, 0,
         "The merge brought changes that conflict with yours in 2 files. The agent can propose how to settle "
         "them; nothing is changed or committed without your yes."},
        {"the agent is set up but cannot be reached", 1, 0, 0, 1,
         "The merge brought changes that conflict with yours in 1 file.\n\n" + yourself +
             " (The agent is set up, but its endpoint cannot be reached right now.)"},
        {"no agent", 1, 0, 0, 2,
         "The merge brought changes that conflict with yours in 1 file.\n\n" + yourself +
             " (No agent is set up: its endpoint is set in the settings, AI agent.)"},
        {"a ready agent with nothing it may touch", 0, 1, 0, 0,
         "The merge brought changes that conflict with yours in 1 file.\n\n1 of them is yours to settle "
         "(the "
         "agent cannot read or edit it): y0.md\n\n" +
             yourself},
        {"more than five of yours are cut, files outside are counted", 1, 7, 3, 0,
         "The merge brought changes that conflict with yours in 8 files. The agent can propose how to settle "
         "them; nothing is changed or committed without your yes.\n\n7 of them are yours to settle (the "
         "agent "
         "cannot read or edit them): y0.md, y1.md, y2.md, y3.md, y4.md, …\n\n3 more files outside the vault "
         "are in conflict: settle those with your git tool. The merge cannot be concluded before."},
        {"seven of yours and no agent", 0, 7, 0, 2,
         "The merge brought changes that conflict with yours in 7 files.\n\n7 of them are yours to settle "
         "(the "
         "agent cannot read or edit them): y0.md, y1.md, y2.md, y3.md, y4.md, …\n\n" +
             yourself + " (No agent is set up: its endpoint is set in the settings, AI agent.)"},
        {"exactly five of yours are all named", 0, 5, 0, 1,
         "The merge brought changes that conflict with yours in 5 files.\n\n5 of them are yours to settle "
         "(the "
         "agent cannot read or edit them): y0.md, y1.md, y2.md, y3.md, y4.md\n\n" +
             yourself + " (The agent is set up, but its endpoint cannot be reached right now.)"},
        {"a ready agent, files outside only", 0, 0, 2, 0,
         "The merge brought changes that conflict with yours in 0 files.\n\n2 more files outside the vault "
         "are "
         "in conflict: settle those with your git tool. The merge cannot be concluded before.\n\n" +
             yourself},
        {"an agent that cannot be reached, with files it may settle and outside", 2, 1, 4, 1,
         "The merge brought changes that conflict with yours in 3 files.\n\n1 of them is yours to settle "
         "(the "
         "agent cannot read or edit it): y0.md\n\n4 more files outside the vault are in conflict: settle "
         "those with your git tool. The merge cannot be concluded before.\n\n" +
             yourself + " (The agent is set up, but its endpoint cannot be reached right now.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conflicts conflicts;
        // The two lists get different stems, so an agent file named by mistake among yours would
        // show up as a0.md. The agent's own files are counted but not named.
        conflicts.agent_files = files(c.agents, "a");
        conflicts.hidden_files = files(c.yours, "y");
        conflicts.outside = c.outside;
        const std::string said = conflicts.said(c.agent);
        EXPECT_EQ(said, c.want);
        // Which paragraph comes last depends on the case, so the blank line between paragraphs
        // must not be left behind after any of them.
        EXPECT_FALSE(said.ends_with('\n'));
    }
}

}  // namespace said_test
