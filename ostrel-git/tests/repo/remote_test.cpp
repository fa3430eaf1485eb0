// Which remote a branch talks to and which branch it follows, read from and written to the configuration
// of repositories the git CLI built.
#include "ostrel_git/repo/remote.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "ostrel_git/repo/access.hpp"
#include "support/git_fixture.hpp"

namespace remote_test {

using namespace ostrel_git::repo;

const std::string local_branch =
    "This branch follows a branch of this repository, not one of a remote: fetching, pulling and pushing it "
    "are "
    "not supported here. Use your git tool.";
const std::string by_half =
    "This branch is set up to follow a branch only by half (branch.<name>.remote without "
    "branch.<name>.merge, or "
    "the other way round). Set that right with your git tool.";

TEST(SpokenTo, TheBranchsRemoteOrOrigin) {
    struct Case {
        const char* name;
        const char* setup;  // git config commands, ";"-separated
        std::optional<std::string> address;
        std::optional<std::string> follows;  // "remote merge", "-" for none, else the problem
    };
    const Case cases[] = {
        {"origin without following", "remote add origin https://Ann:tok@Example.org/r.git",
         "https://Ann:tok@Example.org/r.git", "-"},
        {"the remote the branch follows",
         "remote add origin https://a.example/r;remote add up https://b.example:8443/r;config "
         "branch.main.remote "
         "up;config branch.main.merge refs/heads/main",
         "https://b.example:8443/r", "up refs/heads/main"},
        {"a local upstream speaks to origin",
         "remote add origin https://a.example/r;config branch.main.remote .;config branch.main.merge "
         "refs/heads/x",
         "https://a.example/r", local_branch},
        {"only the remote key set",
         "remote add origin https://a.example/r;remote add up /srv/u;config branch.main.remote up",
         "https://a.example/r", by_half},
        {"only the merge key set", "remote add origin /srv/o;config branch.main.merge refs/heads/main",
         "/srv/o", by_half},
        {"the local upstream refused without a merge key", "config branch.main.remote .", std::nullopt,
         local_branch},
        {"no remote at all", "", std::nullopt, "-"},
        {"the longest insteadOf rewrites the address",
         "remote add origin x:team/r.git;config url.https://a.example/.insteadOf x:;config "
         "url.https://b.example/t/.insteadOf x:team/",
         "https://b.example/t/r.git", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git_test::GitFixture f;
        f.repo("w");
        std::string setup = c.setup;
        for (std::size_t at = 0; at < setup.size();) {
            std::size_t end = setup.find(';', at);
            if (end == std::string::npos) end = setup.size();
            f.git("w", setup.substr(at, end - at));
            at = end + 1;
        }
        auto placed = place(f.path("w"));
        ASSERT_TRUE(placed.has_value());
        git_reference* raw = nullptr;
        ASSERT_EQ(git_reference_lookup(&raw, placed->repo.get(), "HEAD"), 0);
        ostrel_git::lib::Reference head(raw);
        EXPECT_EQ(spoken_to(placed->repo.get(), head.get()), c.address);
        EXPECT_EQ(site_at(f.path("w")), c.address ? site(*c.address) : std::nullopt);
        const auto followed = follows(placed->repo.get(), "refs/heads/main");
        const std::string got = !followed                ? followed.error().text()
                                : !followed->has_value() ? "-"
                                                         : (*followed)->first + " " + (*followed)->second;
        EXPECT_EQ(got, c.follows);
    }
}

TEST(Follow, WritesBothKeysOnlyWhenNeitherIsSetHere) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    ostrel_git::lib::Repository repo = std::move(place(f.path("w"))->repo);
    EXPECT_EQ(follow(repo.get(), "refs/heads/main", "origin", "refs/heads/main"), true);
    EXPECT_EQ(f.git("w", "config --local branch.main.remote"), "origin");
    EXPECT_EQ(f.git("w", "config --local branch.main.merge"), "refs/heads/main");
    EXPECT_EQ(follow(repo.get(), "main", "up", "refs/heads/x"), false);
    EXPECT_EQ(f.git("w", "config --local branch.main.remote"), "origin");

    f.git("w", "config --local branch.side.merge refs/heads/side");
    EXPECT_EQ(follow(repo.get(), "side", "origin", "refs/heads/other"), false);
    EXPECT_EQ(f.git("w", "config --local branch.side.remote"), "<failed>");
}

}  // namespace remote_test

namespace remote_test {

TEST(UpstreamName, TheMergeValueThroughTheRemotesFetchRefspec) {
    struct Case {
        const char* name;
        std::vector<std::string> config;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"through the default refspec",
         {"remote add origin https://a.example/r", "config branch.main.remote origin",
          "config branch.main.merge refs/heads/main"},
         "refs/remotes/origin/main"},
        {"through the first refspec that takes it",
         {"remote add up https://a.example/r", "config --replace-all remote.up.fetch +refs/tags/*:refs/t/*",
          "config --add remote.up.fetch +refs/heads/*:refs/remotes/u/*", "config branch.main.remote up",
          "config branch.main.merge refs/heads/dev"},
         "refs/remotes/u/dev"},
        {"a branch of this repository",
         {"config branch.main.remote .", "config branch.main.merge refs/heads/base"},
         "refs/heads/base"},
        {"no refspec takes it",
         {"remote add origin https://a.example/r", "config branch.main.remote origin",
          "config branch.main.merge refs/tags/v1"},
         std::nullopt},
        {"only one key", {"config branch.main.remote origin"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git_test::GitFixture f;
        f.repo("w");
        for (const std::string& command : c.config) f.git("w", command);
        ostrel_git::lib::Repository repo = std::move(place(f.path("w"))->repo);
        EXPECT_EQ(upstream_name(repo.get(), "refs/heads/main"), c.want);
    }
}

}  // namespace remote_test
