#include "ostrel_core/git/sign_in.hpp"

#include <gtest/gtest.h>

namespace sign_in_test {

TEST(SignIn, GitHubHosts) {
    struct Case {
        const char* host;
        bool github;
    };
    const Case cases[] = {
        {"github.com", true},
        {"GITHUB.COM:443", true},       // capitals and a port
        {"code.github.example", true},  // github anywhere in the name
        {"acme.ghe.com", true},         // the enterprise cloud
        {"ghe.com", false},             // the domain itself is no customer's host
        {"gitlab.com", false},
        {"git.example:ssh", false},  // not a port: stays part of the host
        {"githubx.example:ssh", true},
        {"", false},
        {":443", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ostrel_core::git::is_github(c.host), c.github);
        EXPECT_EQ(ostrel_core::git::sign_in_hint(c.host).starts_with("GitHub takes"), c.github);
    }
}

}  // namespace sign_in_test
