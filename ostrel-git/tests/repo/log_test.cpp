// The history of a file or of the vault from repositories written with `git fast-import`, so that every
// commit has the time, parents and files the case needs: pages, pauses, merges and broken objects.
#include "ostrel_git/repo/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/git_fixture.hpp"
#include "support/git_history.hpp"

namespace log_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

// A fixed start keeps the commits' times, and with them their order and ids, independent of the
// clock.
constexpr long kStart = 1767000000;

using ostrel_git_test::import;
using ostrel_git_test::Made;

// `count` commits one second apart, each changing `file` (the others only "other.md").
std::vector<Made> linear(int count, const std::function<bool(int)>& touches, long from = kStart) {
    // Commit i is named "c" plus i and writes i into the file it touches, so each touch is a real
    // change of content. The tests name commits by these numbers; the highest is the newest.
    std::vector<Made> out;
    for (int i = 0; i < count; ++i) {
        const std::string file = touches(i) ? "v/n.md" : "v/other.md";
        out.push_back({"c" + std::to_string(i), from + i, {}, {{file, std::to_string(i) + "\n"}}});
    }
    return out;
}

// Everything the walk sent, as texts: "page <messages> more|last", "pause", "stopped <messages>",
// "failed"; pauses answered with `go_on`.
struct Seen {
    std::vector<std::string> steps;
    std::vector<Page> pages;
};
// The steps are kept as short texts that can be compared as a whole, and the pages beside them for
// the tests that look at their fields. A page that tells a problem is kept as well.
Seen walked(const Fixture& f, const std::optional<Path>& file, bool go_on = true) {
    Seen seen;
    auto messages = [](const std::vector<Commit>& commits) {
        std::string out;
        for (const Commit& c : commits) out += (out.empty() ? "" : ",") + c.summary;
        return out;
    };
    // The callback writes into a local variable, so the walk has to make its calls before log
    // returns. Its return value says whether to go on.
    log(f.path("w/v"), file, [&](Step step) {
        if (auto* page = std::get_if<Page>(&step.kind)) {
            seen.steps.push_back(page->problem
                                     ? "failed"
                                     : "page " + messages(page->commits) + (page->more ? " more" : " last"));
            // The page is moved away only after its text has been made from it.
            seen.pages.push_back(std::move(*page));
        } else if (std::holds_alternative<Step::Pause>(step.kind)) {
            seen.steps.push_back("pause");
            // Refusing here ends the walk, which then sends one more step, "stopped", with the
            // commits found since the last page.
            return go_on;
        } else {
            seen.steps.push_back("stopped " + messages(std::get<Step::Stopped>(step.kind).commits));
        }
        return true;
    });
    return seen;
}

TEST(History, CommitsThatChangedThePathNewestFirst) {
    struct Case {
        const char* name;
        std::vector<Made> commits;
        std::optional<std::string> file;
        std::vector<std::string> steps;
    };
    // Renames are not followed: the commit that brings the name n.md into being is the oldest one
    // listed. In the last case "second" has the later author time but the earlier committer time;
    // it still comes first, being the child of "first".
    const Case cases[] = {
        {"the only commit", {{"one", kStart, {}, {{"v/n.md", "a\n"}}}}, "n.md", {"page one last"}},
        {"added three commits ago, changed twice, beside others",
         {{"base", kStart, {}, {{"v/other.md", "o\n"}}},
          {"add", kStart + 1, {}, {{"v/n.md", "a\n"}}},
          {"elsewhere", kStart + 2, {}, {{"v/other.md", "p\n"}}},
          {"change", kStart + 3, {}, {{"v/n.md", "b\n"}}},
          {"again", kStart + 4, {}, {{"v/n.md", "c\n"}}},
          {"outside", kStart + 5, {}, {{"top.md", "t\n"}}}},
         "n.md",
         {"page again,change,add last"}},
        {"renamed two commits ago: the history starts at the rename",
         {{"old", kStart, {}, {{"v/old.md", "a\n"}}},
          {"edit old", kStart + 1, {}, {{"v/old.md", "b\n"}}},
          {"rename", kStart + 2, {}, {{"v/old.md", ""}, {"v/n.md", "b\n"}}},
          {"edit new", kStart + 3, {}, {{"v/n.md", "c\n"}}}},
         "n.md",
         {"page edit new,rename last"}},
        {"the whole vault: commits inside its folder",
         {{"in", kStart, {}, {{"v/a.md", "a\n"}}},
          {"out", kStart + 1, {}, {{"top.md", "t\n"}}},
          {"in again", kStart + 2, {}, {{"v/b/c.md", "c\n"}}}},
         std::nullopt,
         {"page in again,in last"}},
        {"author times shown, committer times order",
         {{"first", kStart, {}, {{"v/n.md", "a\n"}}, kStart + 100},
          {"second", kStart + 10, {}, {{"v/n.md", "b\n"}}, kStart + 1}},
         "n.md",
         {"page second,first last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        import(f, c.commits);
        const Seen seen = walked(f, c.file ? std::optional(Path(*c.file)) : std::nullopt);
        EXPECT_EQ(seen.steps, c.steps);
        // None of these histories fills a page, so exactly one comes; the line below relies on it.
        ASSERT_EQ(seen.pages.size(), 1u);
        const Page& page = seen.pages[0];
        // The head is the branch's tip, even where that commit did not touch the path, as with
        // "outside".
        EXPECT_EQ(page.head, f.git("w", "rev-parse main"));
        // The commits git's own walk lists for a linear history, and the facts of each.
        std::string ids;
        for (const Commit& commit : page.commits) {
            ids += (ids.empty() ? "" : "\n") + commit.id;
            EXPECT_EQ(commit.author, "Ann");
            EXPECT_EQ(commit.time, std::stol(f.git("w", "log -1 --format=%at " + commit.id)));
            EXPECT_EQ(commit.short_id, f.git("w", "rev-parse --short " + commit.id));
        }
        // Without a file the path is just "v/", the whole folder. The ids are joined the way git
        // prints them, one to a line, so order and completeness are checked at once.
        EXPECT_EQ(ids, f.git("w", "log --format=%H -- v/" + c.file.value_or("")));
    }
}

TEST(History, PagesOfFifty) {
    struct Case {
        const char* name;
        std::vector<Made> commits;
        std::vector<std::size_t> sizes;
        std::vector<bool> more;
    };
    // In the second case the 50 changes are c59 to c10. Ten older commits are still unread when
    // the page is full, so it says more, and an empty last page follows. In the third the page
    // ends with the first commit; nothing can follow, so no empty page is sent.
    const Case cases[] = {
        {"120 changes", linear(120, [](int) { return true; }), {50, 50, 20}, {true, true, false}},
        {"exactly 50 with older commits left",
         linear(60, [](int i) { return i >= 10; }),
         {50, 0},
         {true, false}},
        {"exactly 50, the last of them the first commit",
         linear(50, [](int) { return true; }),
         {50},
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        import(f, c.commits);
        const Seen seen = walked(f, Path("n.md"));
        std::vector<std::size_t> sizes;
        std::vector<bool> more;
        std::string ids;
        for (const Page& p : seen.pages) {
            sizes.push_back(p.commits.size());
            more.push_back(p.more);
            EXPECT_EQ(p.head, f.git("w", "rev-parse main"));
            for (const Commit& commit : p.commits) ids += (ids.empty() ? "" : "\n") + commit.id;
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(more, c.more);
        // The ids of all pages together must be git's list, so no commit is lost or sent twice
        // where two pages meet.
        EXPECT_EQ(ids, f.git("w", "log --format=%H -- v/n.md"));
    }
}

TEST(History, PausesEveryTwoHundredCommits) {
    Fixture f;
    import(f, linear(1000, [](int) { return true;
}));
// Going on: a pause before the 200th, 400th, … commit, between the pages.
const Seen all = walked(f, Path("n.md"));
// 1,000 commits with a pause before every 200th make 5 pauses, the last one before the oldest
// commit. Since every commit touches the file, they fill 1,000 / 50 = 20 pages.
EXPECT_EQ(std::ranges::count(all.steps, std::string("pause")), 5);
EXPECT_EQ(all.pages.size(), 20u);
ASSERT_GT(all.steps.size(), 3u);
EXPECT_EQ(all.steps[3], "pause");  // after three pages and 199 commits
// Stopped at the first pause: three pages sent, then the 49 commits found since.
const Seen stopped = walked(f, Path("n.md"), false);
// Three pages, the pause and the stop.
ASSERT_EQ(stopped.steps.size(), 5u);
EXPECT_EQ(stopped.steps[3], "pause");
std::string want = "stopped ";
// The newest commit is c999. Three pages hold c999 to c850, and 199 commits were read before the
// pause, which leaves c849 to c801. The 200th, c800, has not been read.
for (int i = 849; i >= 801; --i) want += "c" + std::to_string(i) + (i > 801 ? "," : "");
EXPECT_EQ(stopped.steps[4], want);
}  // namespace log_test

// git's own log would by default follow only the parent whose file equals the merge's, and leave
// out both the merge and "theirs" in the second case. The expected steps are therefore written out
// here and not taken from git.
TEST(History, AMergeIsListedWhenBothSidesHadChangedThePath) {
    struct Case {
        const char* name;
        std::string other_side;  // what the merged branch made of the file since the base
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"one side changed it, the merge kept that side", "", {"page ours,base last"}},
        {"both changed it, the merge kept ours", "theirs\n", {"page merge,ours,theirs,base last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Parents are given by their place in this list, counted from 1: the merge has "ours" (2)
        // as its first parent and "theirs" (3) as its second. "ours" is a second younger than
        // "theirs" and so is listed before it.
        std::vector<Made> commits = {
            {"base", kStart, {}, {{"v/n.md", "base\n"}}},
            {"ours", kStart + 2, {1}, {{"v/n.md", "ours\n"}}},
            {"theirs", kStart + 1, {1}, {{"v/other.md", "x\n"}}},
            {"merge", kStart + 3, {2, 3}, {{"v/n.md", "ours\n"}}},
        };
        // Index 2 is "theirs", as the vector counts from 0 and the parents from 1. Without this it
        // changes only other.md, and the merge differs from one side alone.
        if (!c.other_side.empty()) commits[2].files["v/n.md"] = c.other_side;
        import(f, commits);
        EXPECT_EQ(walked(f, Path("n.md")).steps, c.steps);
    }
}

TEST(History, NoHistoryAndBrokenObjects) {
    Fixture f;
    fsys::create_directories(f.root() / "none/v");
    // With false no commit is made, so the branch has no history yet. Like the folder without a
    // repository, this gives one empty page and no problem.
    f.repo("unborn/w", false);
    fsys::create_directories(f.root() / "unborn/w/v");
    for (const char* where : {"none/v", "unborn/w/v"}) {
        SCOPED_TRACE(where);
        std::vector<Page> pages;
        log(f.path(where), Path("n.md"), [&](Step s) {
            // std::get throws when the step is anything but a page, so a pause or a stop would
            // fail the test as well.
            pages.push_back(std::get<Page>(s.kind));
            return true;
        });
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].commits.empty());
        EXPECT_EQ(pages[0].head, std::nullopt);
        EXPECT_EQ(pages[0].problem, std::nullopt);
        EXPECT_FALSE(pages[0].more);
    }

    // A tree gone from the middle of the history: the page sent stays, then the walk fails.
    import(f, linear(80, [](int) { return true;
}));
// The tip is c79, so main~70 is c9. The first page holds c79 to c30 and needs nothing of it; the
// walk towards the second meets the missing tree when c10 is compared with its parent.
const std::string tree = ostrel_git_test::drop_tree(f, "main~70");
const Seen seen = walked(f, Path("n.md"));
ASSERT_EQ(seen.steps.size(), 2u);
EXPECT_EQ(seen.pages[0].commits.size(), 50u);
EXPECT_EQ(seen.steps[1], "failed");
const Page& failed = seen.pages[1];
// The commits found between the first page and the break are not sent: a failed page carries only
// the problem.
EXPECT_TRUE(failed.commits.empty());
EXPECT_EQ(failed.head, std::nullopt);
EXPECT_FALSE(failed.more);
ASSERT_TRUE(failed.problem.has_value());
// The problem names the missing tree, so it tells which object is broken.
EXPECT_NE(failed.problem->text().find(tree), std::string::npos) << failed.problem->text();
}

}  // namespace log_test
