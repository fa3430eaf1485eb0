// The status lines of the repository by its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/git/summary.hpp"

namespace git_summary_test {

using ostrel_core::git::Repo;
using ostrel_core::git::State;
using ostrel_core::git::StatusLine;
using ostrel_core::git::Tone;

Repo repo(std::optional<std::string> branch, bool merging, bool changed) {
    Repo r;
    r.branch = std::move(branch);
    r.merging = merging;
    if (changed) r.changes.entries = {{ostrel_core::paths::Path("a.md"), 1}};
    return r;
}

TEST(GitSummary, LinesByState) {
    using ostrel_core::git::Problem;
    struct Case {
        const char* name;
        State state;
        std::vector<StatusLine> lines;
    };
    const Case cases[] = {
        {"being read", State{State::Reading{}}, {{Tone::Info, "Reading the repository…"}}},
        {"no repository", State{State::NoRepo{}}, {{Tone::Info, "This vault is not a git repository."}}},
        {"a failed read",
         State{State::Failed{Problem{Problem::Message{"locked"}}}},
         {{Tone::Warn, "The repository could not be read."}, {Tone::Info, "locked"}}},
        {"a branch without changes",
         State{repo("main", false, false)},
         {{Tone::Title, "main"}, {Tone::Info, "No changes since the last commit."}}},
        {"detached, merging, changed",
         State{repo(std::nullopt, true, true)},
         {{Tone::Title, "No branch (detached HEAD)"}, {Tone::Warn, "A merge is in progress."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_core::git::summary(c.state), c.lines);
    }
}

}  // namespace git_summary_test
