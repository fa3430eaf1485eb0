// Setting a vault up for git: a new repository, the identity commits carry and the remote's address, read
// back with the git CLI.
#include "ostrel_git/repo/setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/git_fixture.hpp"

namespace setup_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

const std::string https_only =
    "Only https:// addresses can be used as a remote in this version (SSH remotes are not supported yet).";
const std::string bad_identity = "A name and an e-mail address are both needed, without <, > or line breaks.";

std::string text_of(const std::optional<Problem>& p) {
    return p ? p->text() : "";
}

TEST(Init, ANewRepositoryOnTheDefaultBranch) {
    struct Case {
        const char* name;
        const char* default_branch;  // in the global configuration; none when null
        const char* want;
    };
    const Case cases[] = {
        {"no default set", nullptr, "refs/heads/main"},
        {"the configured default", "trunk", "refs/heads/trunk"},
        {"a blank default", "   ", "refs/heads/main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.default_branch != nullptr)
            f.write("home/.gitconfig",
                    std::string("[init]\n\tdefaultBranch = \"") + c.default_branch + "\"\n");
        EXPECT_EQ(text_of(init(f.path("new/vault"))), "");
        EXPECT_EQ(f.git("new/vault", "symbolic-ref HEAD"), c.want);
        EXPECT_EQ(f.git("new/vault", "rev-parse --show-toplevel"),
                  fsys::canonical(f.root() / "new/vault").string());
    }
    Fixture f;
    f.repo("w");
    fsys::create_directories(f.root() / "w/inner");
    EXPECT_EQ(text_of(init(f.path("w/inner"))), "This folder is in a git repository already.");
    EXPECT_FALSE(fsys::exists(f.root() / "w/inner/.git"));
}

TEST(Identify, WritesTheTrimmedIdentityOrRefuses) {
    struct Case {
        const char* name;
        const char* email;
        std::string want;  // "name <email>" as configured, or the problem
    };
    const Case cases[] = {
        {" Ann Lee ", "\tann@example.org ", "Ann Lee <ann@example.org>"},
        {"   ", "ann@example.org", bad_identity},
        {"Ann", "<ann@example.org>", bad_identity},
        {"Ann\nLee", "ann@example.org", bad_identity},
        {"Ann", "", bad_identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.repo("w");
        const std::optional<Problem> p = identify(f.path("w"), c.name, c.email);
        if (p) {
            EXPECT_EQ(p->text(), c.want);
            EXPECT_EQ(f.git("w", "config --local user.name"), "<failed>");
            continue;
        }
        EXPECT_EQ(
            f.git("w", "config --local user.name") + " <" + f.git("w", "config --local user.email") + ">",
            c.want);
    }
}

TEST(SetRemote, OnlyHttpsWithoutAPassword) {
    const std::string password =
        "A password in the address would be kept in plain text in the repository's settings. Give the "
        "address "
        "without it, and sign in with “Git: Sign in…”.";
    struct Case {
        const char* address;
        std::string want;  // the problem; empty: set, to the address trimmed
    };
    const Case cases[] = {
        {" https://example.org/team/notes.git\t", ""},
        {"https://ann@example.org/notes.git", ""},
        {"http://example.org/notes.git", https_only},
        {"ssh://git@example.org/notes.git", https_only},
        {"git@example.org:team/notes.git", https_only},
        {"https://", https_only},
        {"HTTPS://example.org/notes.git", https_only},
        {"https://example.org/my notes.git", https_only},
        {"https://ann:token@example.org/notes.git", password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Fixture f;
        f.repo("w");
        EXPECT_EQ(text_of(set_remote(f.path("w"), c.address)), c.want);
        std::string trimmed = c.address;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        EXPECT_EQ(f.git("w", "remote get-url origin"), c.want.empty() ? trimmed : "<failed>");
    }
    // Set twice: one remote "origin" with the second address, fetching as git's own remotes do.
    Fixture f;
    f.repo("w");
    EXPECT_EQ(text_of(set_remote(f.path("w"), "https://a.example/one.git")), "");
    EXPECT_EQ(text_of(set_remote(f.path("w"), "https://b.example/two.git")), "");
    EXPECT_EQ(f.git("w", "remote -v"),
              "origin\thttps://b.example/two.git (fetch)\norigin\thttps://b.example/two.git (push)");
    EXPECT_EQ(f.git("w", "config --get-all remote.origin.fetch"), "+refs/heads/*:refs/remotes/origin/*");
}

}  // namespace setup_test
