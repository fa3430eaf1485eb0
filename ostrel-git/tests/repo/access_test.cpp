// Reaching the vault's repository and the checks every operation shares, on repositories the git CLI built.
#include "ostrel_git/repo/access.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/git_fixture.hpp"

namespace access_test {

using namespace ostrel_git::repo;
using ostrel_core::paths::Path;

const std::string not_repo = "This vault is not a git repository.";
// A lock no step of the app explains, named for what it is.
const std::string locked =
    "The file “.git/index.lock” is there: git's index is locked by another program, which may still be "
    "running "
    "or may have ended without removing it. Once no git program runs, delete that file.";
// A lock libgit2 meets while it works is held by a writer that still runs.
const std::string busy =
    "Another git program is working on this repository (its index is locked). Try again when it is done.";
const std::string moved =
    "The repository is not as it was when this was asked for (another branch or commit is checked out, or "
    "the "
    "merge is over or another one): nothing was done.";

TEST(Place, FindsTheWorkTreeAndTheVaultsPlaceInIt) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    std::filesystem::create_directories(f.root() / "w/notes/deep");
    std::filesystem::create_directory_symlink(f.root() / "w/notes", f.root() / "link");
    f.git("", "init -q --bare bare.git");
    std::filesystem::create_directories(f.root() / "bare.git/vault");
    const Path work(std::filesystem::canonical(f.root() / "w").string());
    struct Case {
        const char* vault;
        std::string want;  // the vault's place, or the problem's text
        bool placed;
    };
    const Case cases[] = {
        {"w", "", true},
        {"w/notes/deep", "notes/deep", true},
        {"link", "notes", true},  // placed by its real path
        {"bare.git/vault", not_repo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vault);
        auto at = place(f.path(c.vault));
        ASSERT_EQ(at.has_value(), c.placed) << (at ? "" : at.error().text());
        if (at) {
            EXPECT_EQ(at->inside.bytes(), c.want);
            EXPECT_EQ(at->work, work);
        } else {
            EXPECT_EQ(at.error().text(), c.want);
        }
    }
    // Outside any repository: libgit2's own words.
    std::filesystem::create_directories(f.root() / "none");
    const auto none = place(f.path("none"));
    ASSERT_FALSE(none.has_value());
    EXPECT_FALSE(none.error().text().empty());
    EXPECT_NE(none.error().text(), not_repo);
}

TEST(Told, OnlyALockedIndexGetsItsOwnSentence) {
    EXPECT_EQ(told({GIT_ELOCKED, "failed to lock file"}).text(), busy);
    EXPECT_EQ(told({GIT_EOWNER, "repository path '/x' is not owned by current user"}).text(),
              "repository path '/x' is not owned by current user");
    EXPECT_EQ(told({GIT_ERROR, "some failure"}).text(), "some failure");
}

TEST(MergeHeads, IdsInFileOrderAndNothingElse) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    ostrel_git::lib::Repository repo = std::move(place(f.path("w"))->repo);
    EXPECT_TRUE(merge_heads(repo.get()).empty());  // no file
    const std::string a(40, 'a');
    f.write("w/.git/MERGE_HEAD",
            "\n" + a + "\r\nnot an id\n  0123abc  \n\n" + std::string(41, 'b') + "\nabcdef");
    EXPECT_EQ(merge_heads(repo.get()), (std::vector<std::string>{a, "0123abc", "abcdef"}));
}

TEST(ShortIds, UniqueAbbreviationOrTheFullId) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    ostrel_git::lib::Repository repo = std::move(place(f.path("w"))->repo);
    const std::string head = f.git("w", "rev-parse HEAD");
    ASSERT_EQ(head.size(), 40u);
    EXPECT_EQ(short_id(repo.get(), head), f.git("w", "rev-parse --short HEAD"));
    const std::string unknown(40, 'e');
    EXPECT_EQ(short_id(repo.get(), unknown), unknown);
    EXPECT_EQ(short_id(repo.get(), "not hex"), "not hex");
}

TEST(StandingAndLock, WhereTheRepositoryStands) {
    ostrel_git_test::GitFixture f;
    f.repo("unborn", false);
    f.repo("w");
    f.repo("detached");
    f.git("detached", "checkout -q --detach");
    f.repo("merging");
    f.conflicting_merge("merging");
    struct Case {
        const char* vault;
        std::optional<std::string> branch;
        bool head;
        bool merge;
    };
    const Case cases[] = {
        {"unborn", "main", false, false},
        {"w", "main", true, false},
        {"detached", std::nullopt, true, false},
        {"merging", "main", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vault);
        const auto s = standing(f.path(c.vault));
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->branch, c.branch);
        EXPECT_EQ(s->head, c.head ? std::optional(f.git(c.vault, "rev-parse HEAD")) : std::nullopt);
        EXPECT_EQ(s->merge_head,
                  c.merge ? std::optional(f.git(c.vault, "rev-parse MERGE_HEAD")) : std::nullopt);
        EXPECT_EQ(stands(f.path(c.vault), *s), std::nullopt);
    }

    // A commit made meanwhile moves the standing; without an expectation nothing is even opened.
    const Standing before = *standing(f.path("w"));
    f.write("w/b.md", "two\n");
    f.git("w", "add b.md");
    f.git("w", "commit -q -m second");
    EXPECT_EQ(stands(f.path("w"), before)->text(), moved);
    EXPECT_EQ(stands(f.path("nowhere"), std::nullopt), std::nullopt);

    // The index of the merge holds its conflict once; a lock left behind refuses until it goes.
    ostrel_git::lib::Repository repo = std::move(place(f.path("merging"))->repo);
    git_index* raw = nullptr;
    ASSERT_EQ(git_repository_index(&raw, repo.get()), 0);
    ostrel_git::lib::Index index(raw);
    EXPECT_EQ(conflicts(index.get()), std::vector<Path>{Path("a.md")});
    EXPECT_EQ(unlocked(repo.get()), std::nullopt);
    f.write("merging/.git/index.lock", "");
    EXPECT_EQ(unlocked(repo.get())->text(), locked);
    std::filesystem::remove(f.root() / "merging/.git/index.lock");
    EXPECT_EQ(unlocked(repo.get()), std::nullopt);
}

}  // namespace access_test
