// The agent's git status: its lines by state, the changed files named within the budget, and the closing
// line that counts those left out.
#include "ostrel_core/git/agent_status.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace agent_status_test {

namespace g = ostrel_core::git;
using ostrel_core::paths::Path;

// Builds n changes named n/0000.md, n/0001.md and so on, whose state codes run 0 to 4 and start
// over. The zeros make the order of names the order of numbers up to 9999. Even the longest number
// of 20 digits needs 26 bytes with its ending, so the buffer of 32 is enough.
g::Changes changed(std::size_t n) {
    std::vector<g::Changes::Entry> entries;
    for (std::size_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "n/%04zu.md", i);
        entries.push_back({Path(name), static_cast<std::uint8_t>(i % 5)});
    }
    return g::Changes::of(std::move(entries));
}

// Goes from line start to line start and compares only there, so the prefix inside a line does not
// count. In "A x\nB y" the starts are 0 and 4, and "B " is found once. A last line without a
// newline is counted too, and an empty text gives 0.
std::size_t lines_starting(const std::string& text, std::string_view prefix) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (text.compare(at, prefix.size(), prefix) == 0) ++n;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return n;
}

TEST(ToldToAgent, ByState) {
    // Left at its defaults, it stands for a repository with no branch, upstream, remote or
    // changes.
    g::Repo bare;
    g::Repo full;
    full.branch = "main";
    full.upstream = g::Upstream{"origin/main", 2, 5};
    full.remote = "https://example.org/r.git";
    full.merging = true;
    full.outside = {"../x.md", "../y.md"};
    full.lfs = true;
    // Given out of order on purpose. The expected text lists a/c.md, then "a b.md", then b.md:
    // paths are compared part by part, and "a" comes before "a b.md". Compared as plain strings,
    // "a b.md" would be first, because a space sorts before a slash.
    full.changes = g::Changes::of({{Path("b.md"), 3}, {Path("a b.md"), 4}, {Path("a/c.md"), 0}});
    struct Case {
        const char* name;
        g::State state;
        // With nullopt the line about the last operation is left out. Without a repository it is
        // left out even when a text is given, as the case with "Fetched." shows.
        std::optional<std::string> last;
        std::string want;
    };
    // The wording is compared in full, so any change to a sentence has to be made here as well.
    // White space around the last operation is trimmed; if nothing remains, the line is still
    // written with nothing after its colon.
    const Case cases[] = {
        {"being read", g::State{g::State::Reading{}}, std::nullopt,
         "The repository is still being read. Ask again in a moment.\n"},
        {"no repository", g::State{g::State::NoRepo{}}, "Fetched.", "This vault is not a git repository.\n"},
        {"a failed read", g::State{g::State::Failed{g::Problem{g::Problem::SignIn{"example.org", false}}}},
         std::nullopt, "The repository could not be read: “example.org” asks you to sign in.\n"},
        {"detached, nothing else", g::State{bare}, std::nullopt,
         "Branch: none (a commit is checked out by itself: detached HEAD)\n"
         "Upstream: none (the branch follows no branch of a remote)\n"
         "Remote origin: none\n"
         "No changes since the last commit.\n"},
        {"every line", g::State{full}, "  Pushed to origin/main.\n",
         "Branch: main\n"
         "Upstream: origin/main (2 commits ahead of it, 5 behind, as of the last fetch)\n"
         "Remote origin: https://example.org/r.git\n"
         "A merge is in progress: it is concluded by a commit once no file is in conflict, or aborted.\n"
         "2 files outside the vault are in conflict too: only the user can settle those, with a git tool, "
         "and "
         "the merge cannot be concluded before.\n"
         "The repository uses Git LFS, which the app does not support.\n"
         "The last git operation: Pushed to origin/main.\n"
         "Changed files (3; A added, M modified, D deleted, R renamed, ! in conflict):\n"
         "A a/c.md\n"
         "! a b.md\n"
         "R b.md\n"},
        {"a last operation of white space only", g::State{bare}, " \n\t ",
         "Branch: none (a commit is checked out by itself: detached HEAD)\n"
         "Upstream: none (the branch follows no branch of a remote)\n"
         "Remote origin: none\n"
         "The last git operation: \n"
         "No changes since the last commit.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The budget is far larger than any of these texts, so no file is left out here.
        EXPECT_EQ(g::told_to_agent(c.state, c.last, 100000), c.want);
    }
}

TEST(ToldToAgent, FilesWithinTheBudgetAndAtMostTwoHundred) {
    g::Repo r;
    r.changes = changed(250);
    struct Case {
        const char* name;
        std::size_t budget;
        std::size_t named;
    };
    // The limit of 200 holds whatever the budget: of 250 files, 50 are then counted in the closing
    // line. With budgets of 0 and 59 that line counts all 250.
    const Case cases[] = {
        {"a large budget names 200", 1 << 20, 200},
        {"a budget of 0 names none", 0, 0},
        {"a budget below 60 names none", 59, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string said = g::told_to_agent(g::State{r}, std::nullopt, c.budget);
        // A named file carries one of five marks, so the counts for each mark are added up; the
        // first term would catch a name written without a mark.
        EXPECT_EQ(lines_starting(said, "n/") + lines_starting(said, "A n/") + lines_starting(said, "M n/") +
                      lines_starting(said, "D n/") + lines_starting(said, "R n/") +
                      lines_starting(said, "! n/"),
                  c.named);
        EXPECT_TRUE(
            said.ends_with("… and " + std::to_string(250 - c.named) + " more that are not named here\n"));
        // The heading gives the full number of changes, not the number of files named below it.
        EXPECT_EQ(lines_starting(said, "Changed files (250;"), 1u);
    }
    // Every file named when all fit: no closing line.
    r.changes = changed(3);
    EXPECT_FALSE(g::told_to_agent(g::State{r}, std::nullopt, 1 << 20).contains("more that are not named"));
}

TEST(ToldToAgent, NeverPastTheBudgetWhenTheFixedLinesFit) {
    // A fixed seed gives the same hundred rounds on each run, so a failure can be repeated.
    std::mt19937 rng(104);
    for (int round = 0; round < 100; ++round) {
        g::Repo r;
        r.branch = "main";
        // From 0 to 299 files: rounds may have no changes at all, or more than the 200 that can be
        // named.
        r.changes = changed(rng() % 300);
        const std::optional<std::string> last =
            rng() % 2 ? std::optional<std::string>(std::string(rng() % 1500, 'x')) : std::nullopt;
        const g::State state{r};
        // With a budget of 0 only the lines that are never left out remain, so this is the
        // shortest text for the state.
        const std::string least = g::told_to_agent(state, last, 0);
        const std::size_t budget = rng() % 20000;
        const std::string said = g::told_to_agent(state, last, budget);
        // If the shortest text has 400 bytes, a budget of 150 allows 400 and a budget of 5000
        // allows 5000. The last operation of up to 1499 bytes makes the first kind of round
        // possible.
        ASSERT_LE(said.size(), std::max(budget, least.size())) << budget;
        // The text ends with a whole line, so it is not simply cut off at the budget.
        ASSERT_TRUE(said.ends_with("\n"));
    }
}

}  // namespace agent_status_test
