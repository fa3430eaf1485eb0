// The status lines of the repository by its state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ostrel_core/git/summary.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace git_summary_test {

using ostrel_core::git::Repo;
using ostrel_core::git::State;
using ostrel_core::git::StatusLine;
using ostrel_core::git::Tone;

// Sets just what the cases vary; a case that needs an upstream or LFS adds it afterwards. The
// single entry goes straight into the list, as one path needs no sorting.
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
    // The lists are compared whole, so the order and the tone of the lines count as well as the
    // texts. A failed read gives a fixed sentence followed by the problem's own message. In the
    // last case the entry in the changes is what keeps the line "No changes since the last
    // commit." away; the merge alone would not.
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

TEST(GitSummary, TheRepositorysLinesInTheirOrder) {
    const std::string stale =
        "The repository could not be read just now (a file was being written?): this is what was read "
        "before, "
        "and it is being read again.";
    const std::string lfs =
        "This repository uses Git LFS, which the app does not support: files kept with it cannot be "
        "committed "
        "here.";
    // Ends in a colon and a space, as the cases append the files to it.
    const std::string outside = "Conflicts outside the vault, to settle with your git tool: ";
    struct Case {
        const char* name;
        std::function<void(Repo&)> set;
        std::vector<StatusLine> lines;
    };
    // The second case fixes the order of the lines. Its conflicts outside the vault do not count
    // as changes, so the last line still says there are none. Of six files outside, five are named
    // and "…" takes the place of the sixth. An upstream in step keeps its line, with both counts
    // at 0.
    const Case cases[] = {
        {"detached without upstream, remote or changes",
         [](Repo&) {},
         {{Tone::Title, "No branch (detached HEAD)"}, {Tone::Info, "No changes since the last commit."}}},
        {"every line",
         [](Repo& r) {
             r.branch = "main";
             r.upstream = ostrel_core::git::Upstream{"origin/main", 2, 13};
             r.merging = true;
             r.outside = {"../a.md", "../b.md"};
             r.stale = true;
             r.lfs = true;
         },
         {{Tone::Title, "main"},
          {Tone::Info, "origin/main  ↑2 ↓13"},
          {Tone::Warn, "A merge is in progress."},
          {Tone::Warn, outside + "../a.md, ../b.md"},
          {Tone::Info, stale},
          {Tone::Warn, lfs},
          {Tone::Info, "No changes since the last commit."}}},
        {"more than five files outside are cut",
         [](Repo& r) {
             r.branch = "main";
             r.outside = {"1", "2", "3", "4", "5", "6"};
             r.changes.entries = {{ostrel_core::paths::Path("a.md"), 1}};
         },
         {{Tone::Title, "main"}, {Tone::Warn, outside + "1, 2, 3, 4, 5, …"}}},
        {"an upstream in step",
         [](Repo& r) {
             r.upstream = ostrel_core::git::Upstream{"o/x", 0, 0};
         },
         {{Tone::Title, "No branch (detached HEAD)"},
          {Tone::Info, "o/x  ↑0 ↓0"},
          {Tone::Info, "No changes since the last commit."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Repo has no branch, no upstream and no changes, which is why a case that sets no
        // branch expects the title for a detached HEAD.
        Repo r;
        c.set(r);
        EXPECT_EQ(ostrel_core::git::summary(State{r}), c.lines);
    }
}

TEST(GitSummary, InGermanTheUpstreamLineStaysAsItIs) {
    ostrel_core::i18n::set_lang(1);
    Repo r = repo("main", false, false);
    r.upstream = ostrel_core::git::Upstream{"origin/main", 1, 0};
    r.lfs = true;
    const std::vector<StatusLine> lines = ostrel_core::git::summary(State{r});
    // English is set again before the first check: ASSERT_EQ leaves the test when it fails, and a
    // reset further down would then be skipped and leave German on for the tests that follow.
    ostrel_core::i18n::set_lang(0);
    // The title, the upstream, LFS and the line about no changes. The number is asserted because
    // the lines are read by index below.
    ASSERT_EQ(lines.size(), 4u);
    // The line is made of a name, arrows and counts, so there is nothing in it to translate.
    EXPECT_EQ(lines[1].second, "origin/main  ↑1 ↓0");
    EXPECT_EQ(lines[2].second,
              "Dieses Repository nutzt Git LFS, das die App nicht unterstützt: Damit verwaltete Dateien "
              "können hier "
              "nicht committet werden.");
}

}  // namespace git_summary_test
