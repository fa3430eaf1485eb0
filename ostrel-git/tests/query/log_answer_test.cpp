// The history question: pages of the commits that changed the vault or a file, the hint that more may
// follow, and the walk stopped by the cancel flag or after 20,000 commits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "ostrel_git/query/answer.hpp"
#include "support/git_fixture.hpp"
#include "support/git_history.hpp"

namespace log_answer_test {

using ostrel_core::git::Query;
using ostrel_core::git::ReadAnswer;
using Fixture = ostrel_git_test::GitFixture;
using ostrel_git_test::Made;

constexpr long kStart = 1767000000;
const std::string kHeading = ", the newest first (commit, date, author, first line of the message):\n";
const std::string kStopNote =
    "[The search stopped after the newest 20000 commits: older ones were not looked at.]\n";

// `n` commits c0, c1, … one second apart, each changing v/n.md (or, with `outside`, b.md).
std::vector<Made> linear(int n, bool outside = false) {
    std::vector<Made> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"c" + std::to_string(i),
                       kStart + i,
                       {},
                       {{outside ? "b.md" : "v/n.md", std::to_string(i) + "\n"}}});
    return out;
}

std::string text_of(const Fixture& f, Query::Log query, bool cancelled = false) {
    const std::atomic<bool> cancel{cancelled};
    const ReadAnswer a = ostrel_git::query::answer(f.path("w/v"), Query{query}, 0, cancel);
    EXPECT_EQ(a.kind, ReadAnswer::Answer) << a.text;
    return a.text;
}

// The line of commit c`i` of `n`.
std::string line(const Fixture& f, int i, int n) {
    ostrel_core::git::Commit c;
    c.time = kStart + i;
    return f.git("w", "rev-parse --short main~" + std::to_string(n - 1 - i)) + "  " + c.date() + "  Ann  c" +
           std::to_string(i) + "\n";
}

TEST(AgentLog, PagesOfTheHistory) {
    Fixture f;
    ostrel_git_test::import(f, linear(5));
    const std::string all = line(f, 4, 5) + line(f, 3, 5) + line(f, 2, 5) + line(f, 1, 5) + line(f, 0, 5);
    const std::uint64_t most = UINT64_MAX;
    struct Case {
        Query::Log query;
        std::string expected;
    };
    const Case cases[] = {
        {{0, 20, std::nullopt}, "Commits that changed the vault" + kHeading + all},
        {{5, 20, std::nullopt}, "No more commits changed the vault.\n"},
        {{0, 2, std::nullopt},
         "Commits that changed the vault" + kHeading + line(f, 4, 5) + line(f, 3, 5) +
             "[There may be more: ask again with skip 2.]\n"},
        {{3, 2, std::nullopt}, "Commits that changed the vault" + kHeading + line(f, 1, 5) + line(f, 0, 5)},
        {{0, 20, "n.md"}, "Commits that changed “n.md”" + kHeading + all},
        {{0, 20, "zz.md"}, "No commit changed “zz.md”.\n"},
        {{most, most, std::nullopt}, "No more commits changed the vault.\n"},
        {{1, most, std::nullopt},
         "Commits that changed the vault" + kHeading + all.substr(line(f, 4, 5).size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(text_of(f, c.query), c.expected);
    }
}

// The cancel flag is read at the walk's pauses (one per 200 commits looked at): set from the start, the
// walk stops at the first, and the answer gives the commits found before it with the stop note.
TEST(AgentLog, StopsWhenCancelled) {
    Fixture f;
    ostrel_git_test::import(f, linear(250));
    const std::string stopped = text_of(f, {0, 300, std::nullopt}, true);
    EXPECT_TRUE(stopped.starts_with("Commits that changed the vault" + kHeading + line(f, 249, 250)));
    EXPECT_TRUE(stopped.ends_with(line(f, 51, 250) + kStopNote)) << stopped.substr(stopped.size() - 300);
    EXPECT_EQ(text_of(f, {0, 10, "zz.md"}, true), "No commit that changed “zz.md” was found. " + kStopNote);
    const std::string whole = text_of(f, {0, 300, std::nullopt});
    EXPECT_TRUE(whole.ends_with(line(f, 0, 250))) << whole.substr(whole.size() - 300);
}

// A tree gone from the history: the answer says the history could not be read (an answer, not a failure).
TEST(AgentLog, ABrokenHistory) {
    Fixture f;
    ostrel_git_test::import(f, linear(80));
    const std::string tree = ostrel_git_test::drop_tree(f, "main~70");
    const std::string text = text_of(f, {0, 100, std::nullopt});
    EXPECT_TRUE(text.starts_with("The history could not be read: ")) << text;
    EXPECT_NE(text.find(tree), std::string::npos) << text;
}

}  // namespace log_answer_test
