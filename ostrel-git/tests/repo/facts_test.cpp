// The facts of a reading beside the changed files: LFS, the merge in progress and its name, and who git
// commits as.
#include "ostrel_git/repo/facts.hpp"

#include <gtest/gtest.h>

#include "ostrel_git/repo/access.hpp"
#include "support/git_fixture.hpp"

namespace facts_test {

using namespace ostrel_git::repo;

TEST(Facts, LfsOnlyInTheFirst64KiB) {
    ostrel_git_test::GitFixture f;
    struct Case {
        const char* name;
        std::string text;
        bool lfs;
    };
    // "filter=lfs" has 10 bytes, so after 65,526 others it ends exactly at byte 65,536 and is
    // found; after 65,536 others it starts behind the part read. The "#" run right in front of it
    // does not matter.
    const Case cases[] = {
        {"the filter", "*.psd filter=lfs diff=lfs merge=lfs -text\n", true},
        {"ending at the last byte read", std::string(65536 - 10, '#') + "filter=lfs", true},
        {"after the first 64 KiB", std::string(65536, '#') + "filter=lfs", false},
        {"behind bytes that are no UTF-8", "\xff\xfe *.bin filter=lfs", true},
        {"another filter", "*.c filter=indent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.write("attributes", c.text);
        EXPECT_EQ(uses_lfs(f.path("attributes")), c.lfs);
    }
    // A file that cannot be read means no LFS, not an error.
    EXPECT_FALSE(uses_lfs(f.path("missing")));
    EXPECT_FALSE(uses_lfs(f.path()));  // a folder
}

TEST(Facts, TheMergeIsNamedByUpstreamBranchOrShortId) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.git("w", "checkout -q -b other");
    f.write("w/a.md", "theirs\n");
    // -a stages only files git tracks, which a.md is from the repository's first commit.
    f.git("w", "commit -q -am theirs");
    const std::string other = f.git("w", "rev-parse HEAD");
    f.git("w", "checkout -q main");
    const std::string main = f.git("w", "rev-parse HEAD");

    auto at = place(f.path("w"));
    ASSERT_TRUE(at.has_value());
    git_index* raw = nullptr;
    ASSERT_EQ(git_repository_index(&raw, at->repo.get()), 0);
    // git_repository_index hands over a reference the caller must free; the wrapper does so. It is
    // declared after `at`, so it goes before the repository does.
    ostrel_git::lib::Index index(raw);
    auto merge = [&](const std::optional<std::string>& upstream) {
        return merge_of_now(at->repo.get(), index.get(), at->work, at->inside, upstream);
    };
    EXPECT_EQ(merge("origin/main"), std::nullopt);  // no merge head

    // Two merge heads: only the first counts.
    f.write("w/.git/MERGE_HEAD", other + "\n" + main + "\n");
    // MERGE_HEAD was written by hand, so there is a merge head without a real merge or any
    // conflict in the index. With no upstream given, the local branch at that commit gives the
    // name.
    EXPECT_EQ(merge(std::nullopt), (MergeNow{other, "other", {}}));
    EXPECT_EQ(merge("origin/main"), (MergeNow{other, "other", {}}));  // no such upstream
    // update-ref makes the remote-tracking ref without any remote. Now the upstream and the branch
    // "other" both point at the merge head, and the upstream wins.
    f.git("w", "update-ref refs/remotes/origin/main " + other);
    EXPECT_EQ(merge("origin/main"), (MergeNow{other, "origin/main", {}}));
    f.git("w", "update-ref refs/remotes/origin/main " + main);
    // "other" was never merged into main, so -d would refuse. Once the remote ref is gone too, no
    // name is left for the commit and its short id is used.
    f.git("w", "branch -D other");
    f.git("w", "update-ref -d refs/remotes/origin/main");
    EXPECT_EQ(merge("origin/main"), (MergeNow{other, f.git("w", "rev-parse --short " + other), {}}));
}

TEST(Facts, WhoGitCommitsAs) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.repo("u");
    f.git("w", "config user.name 'Ann Example'");
    f.git("w", "config user.email ann@example.org");
    f.git("u", "config user.email only@example.org");
    std::filesystem::create_directories(f.root() / "none");
    // A missing name leaves its half empty and the mail address is still told; a folder without a
    // repository gives two empty strings.
    EXPECT_EQ(who(f.path("w")), (std::pair<std::string, std::string>{"Ann Example", "ann@example.org"}));
    EXPECT_EQ(who(f.path("u")), (std::pair<std::string, std::string>{"", "only@example.org"}));
    EXPECT_EQ(who(f.path("none")), (std::pair<std::string, std::string>{}));
}

}  // namespace facts_test
