// The checks a remote run makes before it connects, on repositories the git CLI set up: which addresses
// and fetch rules are taken, the push rules, what the wire learns of the address, and the small readers
// the runs share (what fetching maps a branch to, what the last fetch brought, the outcome told).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ostrel_core/text/sip_hash.hpp"
#include "ostrel_git/net/destination.hpp"
#include "ostrel_git/net/ended.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/remote.hpp"
#include "support/git_fixture.hpp"

namespace remote_check_test {

using namespace ostrel_git;

const std::string only_https =
    "Only https:// addresses can be used as a remote in this version (SSH remotes are not supported yet).";

std::string rule_sentence(const std::string& name, const std::string& rule) {
    return "The remote “" + name + "” has a rule for fetching that the app does not follow (" + rule +
           "): one that leaves branches out, or names no place to fetch into. Fetch, pull and push with your "
           "git tool.";
}
std::string own_sentence(const std::string& name, const std::string& rule) {
    return "The remote “" + name + "” is set up to fetch into the repository's own branches (" + rule +
           "), which could move the branch that is checked out. The app does not fetch that way: fetch with "
           "your git tool.";
}

std::string text_of(const net::Problem& p) {
    if (const auto* m = std::get_if<net::Problem::Message>(&p.kind)) return m->text;
    return "<not a message>";
}

struct Checking : ::testing::Test {
    Checking() {
        f.repo("w", false);
        std::ifstream in(f.root() / "w/.git/config");
        core.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Checks the remote `name` with `remotes` (configuration lines) after the repository's own.
    std::expected<net::Checked, net::Problem> check(const std::string& remotes, bool for_push,
                                                    const std::string& name = "origin") {
        f.write("w/.git/config", core + remotes);
        git_repository* raw = nullptr;
        EXPECT_EQ(git_repository_open(&raw, (f.root() / "w").c_str()), 0);
        const lib::Repository repo(raw);
        return net::remote(repo.get(), name, for_push, wire);
    }

    ostrel_git_test::GitFixture f;
    std::string core;
    std::atomic<bool> cancel{false};
    net::Wire wire{ostrel_core::paths::Path("/v"), cancel, net::steady(), nullptr, net::Signs{}};
};

TEST_F(Checking, TakesHttpsFilesAndFoldersOnly) {
    struct Case {
        const char* address;
        std::string want;  // the address used, or the refusal
    };
    const Case cases[] = {
        {"https://a.example/r.git", "https://a.example/r.git"},
        {"  HTTPS://a.example/r.git\t", "HTTPS://a.example/r.git"},
        {"file:///srv/r.git", "file:///srv/r.git"},
        {"FILE:///srv/r.git", "FILE:///srv/r.git"},
        {"/srv/r.git", "/srv/r.git"},
        {"../r.git", "../r.git"},
        {"C:/repos/r.git", "C:/repos/r.git"},
        {"r.git", "r.git"},
        {"./a:b", "./a:b"},
        {"git@host.example:team/r.git", only_https},
        {"host:r.git", only_https},
        {"ab:/r.git", only_https},
        {"ssh://git@host.example/r.git", only_https},
        {"http://host.example/r.git", only_https},
        {"ext::sh -c x", only_https},
        {"   ",
         "The address of the remote cannot be read (it is no text git and the app agree on): set it "
         "anew with “Git: Set remote…”."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto got = check("[remote \"origin\"]\n\turl = \"" + std::string(c.address) + "\"\n", false);
        EXPECT_EQ(got ? got->address : text_of(got.error()), c.want);
    }
}

TEST_F(Checking, NamesAMissingRemoteAndUsesThePushAddressForAPush) {
    auto none = check("[remote \"other\"]\n\turl = /srv/r\n", false);
    ASSERT_FALSE(none);
    EXPECT_EQ(
        text_of(none.error()),
        "No remote is set: there is nothing to fetch from or push to. Set one with “Git: Set remote…”.");
    const std::string both =
        "[remote \"origin\"]\n\turl = https://a.example/r\n\tpushurl = https://b.example/r\n";
    auto fetch = check(both, false);
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->address, "https://a.example/r");
    auto push = check(both, true);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->address, "https://b.example/r");
    auto refused = check(both + "\tpushurl = git@b.example:r\n", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(text_of(refused.error()), only_https);
}

TEST_F(Checking, FollowsOnlyFetchRulesThatCannotMoveTheBranch) {
    struct Case {
        const char* remote;
        const char* rule;
        std::string want;  // "" when taken
    };
    const Case cases[] = {
        {"origin", "+refs/heads/*:refs/remotes/origin/*", ""},
        {"up", "+refs/heads/*:refs/remotes/origin/*",
         own_sentence("up", "+refs/heads/*:refs/remotes/origin/*")},
        {"origin", "refs/heads/main", rule_sentence("origin", "refs/heads/main")},
        {"origin", "refs/heads/main:", ""},
        {"origin", "+refs/tags/*:refs/tags/*", ""},
        {"origin", "^refs/heads/wip", rule_sentence("origin", "^refs/heads/wip")},
        {"origin", "+", rule_sentence("origin", "+")},
        {"origin", "refs/heads/*:refs/heads/*", own_sentence("origin", "refs/heads/*:refs/heads/*")},
        {"origin", "+refs/heads/*:refs/remotes/originals/*",
         own_sentence("origin", "+refs/heads/*:refs/remotes/originals/*")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + " " + c.rule);
        auto got =
            check("[remote \"" + std::string(c.remote) +
                      "\"]\n\turl = https://a.example/r\n\tfetch = +refs/tags/*:refs/tags/*\n\tfetch = \"" +
                      c.rule + "\"\n",
                  false, c.remote);
        EXPECT_EQ(got ? "" : text_of(got.error()), c.want);
    }
}

TEST_F(Checking, RefusesARemotesOwnPushRulesForAPushOnly) {
    const std::string rules =
        "The remote “origin” has rules of its own for what is pushed to it (remote.origin.push or .mirror), "
        "which the app does not follow: push with your git tool.";
    struct Case {
        const char* setup;
        std::string push;  // "" when taken
    };
    const Case cases[] = {
        {"\tmirror = true\n", rules},
        {"\tmirror\n", rules},
        {"\tmirror = maybe\n", ""},
        {"\tmirror = true\n\tmirror = false\n", ""},
        {"\tmirror = false\n\tpush = refs/heads/main:refs/heads/other\n", rules},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        const std::string remotes =
            "[remote \"origin\"]\n\turl = https://a.example/r\n" + std::string(c.setup);
        EXPECT_TRUE(check(remotes, false));
        auto got = check(remotes, true);
        EXPECT_EQ(got ? "" : text_of(got.error()), c.push);
    }
}

TEST_F(Checking, TellsTheWireWhatTheAddressHidesAndOffers) {
    wire.signs.tried.push_back({"old", net::Secret("pair")});
    auto got =
        check("[remote \"origin\"]\n\turl = https://Ann%20B:p%40ss-word@Example.org:443/r.git?token=abcdef\n",
              false);
    ASSERT_TRUE(got);
    ASSERT_TRUE(wire.signs.origin);
    EXPECT_EQ(wire.signs.origin->site, "example.org");
    ASSERT_EQ(wire.signs.tried.size(), 1u);
    EXPECT_EQ(wire.signs.tried[0].user, "Ann B");
    EXPECT_EQ(wire.signs.tried[0].password.view(), "p@ss-word");
    EXPECT_EQ(wire.clean("denied: p%40ss-word, abcdef"), "denied: …, …");

    auto folder = check("[remote \"origin\"]\n\turl = /srv/r.git\n", false);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(wire.signs.origin);
    EXPECT_TRUE(wire.signs.tried.empty());
    EXPECT_EQ(wire.clean("p@ss-word"), "p@ss-word");
}

TEST(KnownAs, TheFirstFetchRuleWithAPlaceThatTakesTheBranch) {
    repo::Configured remote;
    remote.name = "origin";
    remote.fetch = {"^refs/heads/x", "refs/heads/main", "+refs/heads/only:refs/remotes/origin/only",
                    "+refs/heads/*:refs/remotes/origin/*", "+refs/heads/*:refs/remotes/late/*"};
    EXPECT_EQ(net::known_as(remote, "refs/heads/only"), "refs/remotes/origin/only");
    EXPECT_EQ(net::known_as(remote, "refs/heads/main"), "refs/remotes/origin/main");
    EXPECT_EQ(net::known_as(remote, "refs/tags/v1"), std::nullopt);
    remote.fetch = {"refs/heads/main"};
    EXPECT_EQ(net::known_as(remote, "refs/heads/main"), std::nullopt);
}

TEST(Brought, TheFirstValidLineThatDescribesTheBranch) {
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
    struct Case {
        const char* name;
        std::string fetch_head;
        std::string merge;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"marked not for merge still counts",
         b + "\tnot-for-merge\tbranch 'dev' of https://a.example/r\n" + a +
             "\tnot-for-merge\tbranch 'main' of https://a.example/r\n",
         "refs/heads/main", a},
        {"an invalid id is skipped", "xyz\t\tbranch 'main' of /r\n" + c + "\t\tbranch 'main' of /r",
         "refs/heads/main", c},
        {"a name that only begins alike", a + "\t\tbranch 'main2' of /r\n", "refs/heads/main", std::nullopt},
        {"one tab only", a + "\tbranch 'main' of /r\n", "refs/heads/main", std::nullopt},
        {"no branch merge value", a + "\t\tbranch 'main' of /r\n", "refs/tags/main", std::nullopt},
        {"upper-case id", std::string(40, 'A') + "\t\tbranch 'main' of /r\n", "refs/heads/main",
         std::string(40, 'a')},
    };
    ostrel_git_test::GitFixture f;
    f.repo("w", false);
    git_repository* raw = nullptr;
    ASSERT_EQ(git_repository_open(&raw, (f.root() / "w").c_str()), 0);
    const lib::Repository repo(raw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.write("w/.git/FETCH_HEAD", c.fetch_head);
        EXPECT_EQ(net::brought(repo.get(), c.merge), c.want);
    }
    std::filesystem::remove(f.root() / "w/.git/FETCH_HEAD");
    EXPECT_EQ(net::brought(repo.get(), "refs/heads/main"), std::nullopt);
}

TEST(Ended, EachEndIsToldAsTheCoreReportsIt) {
    using K = ostrel_core::git::Outcome::Kind;
    struct Case {
        net::Ended end;
        K kind;
        std::string sentence;
    };
    const Case cases[] = {
        {net::Fetched{}, K::Done, "Fetched."},
        {net::Pushed{"origin/main", true}, K::Done,
         "Pushed to origin/main, which this branch follows from now on."},
        {net::Pushed{"origin/main", false}, K::Done, "Pushed to origin/main."},
        {net::NothingToPush{}, K::Done, "Nothing to push: the remote has all of this branch."},
        {net::Rejected{}, K::PushRejected,
         "Not pushed: the remote has commits this branch does not have. Pull them first, then push again."},
        {net::Cancelled{}, K::Cancelled, "Cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        auto told = net::told(c.end);
        ASSERT_TRUE(std::holds_alternative<ostrel_core::git::Outcome>(told));
        EXPECT_EQ(std::get<ostrel_core::git::Outcome>(told).kind, c.kind);
        EXPECT_EQ(std::get<ostrel_core::git::Outcome>(told).sentence, c.sentence);
    }
    const net::Problem problem{net::Problem::Message{"no"}};
    EXPECT_EQ(std::get<net::Problem>(net::told(problem)), problem);
}

TEST(AddressHash, SipHashOverTheBytesAndAnEnd) {
    EXPECT_EQ(net::address_hash("https://a.example/r"),
              ostrel_core::text::sip_hash13("https://a.example/r\xff"));
    EXPECT_NE(net::address_hash("https://a.example/r"), net::address_hash("https://A.example/r"));
}

}  // namespace remote_check_test
