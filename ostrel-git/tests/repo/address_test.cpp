// A remote's address read apart: its parts, the site a sign-in is kept under, the host, the form it is
// shown in, and the account name and kept text of a sign-in.
#include "ostrel_git/repo/address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace address_test {

using namespace ostrel_git::repo;
using ostrel_core::paths::Path;
using ostrel_core::secrets::Secret;

TEST(Address, PartsSplitAtTheLastAtSign) {
    struct Case {
        const char* text;
        std::optional<Address> want;
    };
    const Case cases[] = {
        {"https://ann:tok@Example.ORG:443/team/repo.git?x=1#top",
         Address{"https", "ann:tok", "Example.ORG:443", "/team/repo.git?x=1#top"}},
        {"https://a@b@host/r", Address{"https", "a@b", "host", "/r"}},
        {"https://host", Address{"https", std::nullopt, "host", ""}},
        {"https://host?q=@x", Address{"https", std::nullopt, "host", "?q=@x"}},
        {"https://hös@t#x/y", Address{"https", "hös", "t", "#x/y"}},
        {"file:///srv/r.git", Address{"file", std::nullopt, "", "/srv/r.git"}},
        {"/srv/r.git", std::nullopt},
        {"git@example.org:team/r.git", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(address(c.text), c.want);
    }
}

TEST(Address, SiteHostAndShownForm) {
    struct Case {
        const char* text;
        std::optional<std::string> site;
        std::string host;
        std::string shown;
    };
    const Case cases[] = {
        {"https://ann:tok@Example.ORG:443/team/repo.git?x=1#top", "example.org", "Example.ORG",
         "https://Example.ORG:443/team/repo.git"},
        {"HTTPS://Git.Example:8443/r", "git.example:8443", "Git.Example", "HTTPS://Git.Example:8443/r"},
        {"http://example.org/r", std::nullopt, "example.org", "http://example.org/r"},
        {"https:///r", std::nullopt, "", "https:///r"},
        {"https://user@/r", std::nullopt, "", "https:///r"},
        {"https://[::1]:443/r", "[::1]", "::1", "https://[::1]:443/r"},
        {"https://[[fe80::1]/r", "[[fe80::1]", "fe80::1", "https://[[fe80::1]/r"},
        {"https://fe80::1:443/r", "fe80::1:443", "fe80", "https://fe80::1:443/r"},
        {"https://example.org:4430/r", "example.org:4430", "example.org", "https://example.org:4430/r"},
        {"https://example.org:443", "example.org", "example.org", "https://example.org:443"},
        {"/srv/r.git", std::nullopt, "", "/srv/r.git"},
        {"git@example.org:team/r.git", std::nullopt, "", "git@example.org:team/r.git"},
        {"file:///srv/r.git?x#y", std::nullopt, "", "file:///srv/r.git"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(site(c.text), c.site);
        EXPECT_EQ(host(c.text), c.host);
        EXPECT_EQ(shown(c.text), c.shown);
    }
    // Addresses differing only in the host's case, user information, path or an explicit :443 share a site.
    EXPECT_EQ(site("https://EXAMPLE.org/a"), site("https://bob@example.org:443/b/c"));
}

TEST(Address, SignedInAtHttpsOnlyInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"https://x", true}, {"HtTpS://", true}, {"https:/", false}, {"http://x", false}, {"", false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(signed_in_at(text), want) << text;
}

TEST(Address, AccountsAndKeptSignIns) {
    EXPECT_EQ(account_for("example.org:8443", std::nullopt), "git:example.org:8443");
    EXPECT_EQ(account_for("example.org", Path("/home/ann/Notes")), "git:example.org vault:/home/ann/Notes");
    EXPECT_EQ(account_for("example.org", Path(std::string("/v/\xff") + std::string(1, '\0'))),
              std::string("git:example.org vault:/v/\xEF\xBF\xBD") + std::string(1, '\0'));

    struct Case {
        const char* user;
        const char* password;
        const char* kept;
    };
    const Case cases[] = {
        {"ann", "tok en ", "ann\ntok en "},
        {"  ann\t", "x", "ann\nx"},
        {"", "ghp_123", "z-mjgkwm-gcsjx\nghp_123"},
        {" \t ", "", "z-mjgkwm-gcsjx\n"},
        {"a long user name beyond the short-string room", "p",
         "a long user name beyond the short-string room\np"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(kept_secret(c.user, Secret(c.password)).view(), c.kept);
    }
}

}  // namespace address_test
