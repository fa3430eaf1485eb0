/*
 * Checks three steps of picking a proxy: turning a proxy text into an address, matching a host
 * against an exclusion list, and combining both with environment variables looked up through a
 * function pointer. The first two tests feed tables of texts straight to the functions. The third
 * copies each row's variables into a shared map that fake_env reads, so the rows need not touch
 * the process's environment.
 */
#include "ostrel_core/secrets/proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace proxy_test {

namespace proxy = ostrel_core::proxy;

// The scheme comes back in lower case and a tail such as /path?q#f shrinks to a single slash,
// while user, password and port stay. A missing scheme, one other than http or https, an empty
// host or an unclosed bracket gives no address.
TEST(Proxy, AddressOfAProxyText) {
    struct Case {
        const char* text;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"HTTP://user:pw@proxy.example.org:3128/path?q#f", "http://user:pw@proxy.example.org:3128/"},
        {"https://proxy:8443", "https://proxy:8443/"},
        {"http://proxy", "http://proxy/"},
        {"http://a@b@proxy:1/", "http://a@b@proxy:1/"},
        {"http://[::1]:3128", "http://[::1]:3128/"},
        {"http://[fe80::1%25eth0]", "http://[fe80::1%25eth0]/"},
        {"http://proxy:8080?x=1", "http://proxy:8080/"},
        {"http://proxy#frag", "http://proxy/"},
        {"proxy.example.org:3128", std::nullopt},
        {"://proxy:1", std::nullopt},
        {"socks5://proxy:1080", std::nullopt},
        {"ftp://proxy", std::nullopt},
        {"http://:3128", std::nullopt},
        {"http://user:pw@:3128", std::nullopt},
        {"http://", std::nullopt},
        {"http://[::1:3128", std::nullopt},
        {"http://[]:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(proxy::system(c.text), c.address);
    }
}

// An entry matches the host itself and names below it at a dot, so corp.example excludes
// git.corp.example but not notcorp.example. Case, a leading dot, a port on the entry and brackets
// around an IPv6 address make no difference. An empty host is not excluded even by a star.
TEST(Proxy, NoProxyList) {
    struct Case {
        const char* host;
        const char* list;
        bool excluded;
    };
    const Case cases[] = {
        {"git.corp.example", "corp.example", true},
        {"corp.example", ".corp.example", true},
        {"GIT.Corp.Example", "corp.example", true},
        {"notcorp.example", "corp.example", false},
        {"example.org", "localhost, example.org:443", true},
        {"example.org", "localhost example.org", true},
        {"anything", "*", true},
        {"anything", "", false},
        {"anything", ",,", false},
        {"[::1]", "::1", true},
        {"::1", "[::1]", true},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.10", "10.0.0.1", false},
        {"", "*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.list);
        EXPECT_EQ(proxy::excluded(c.host, c.list), c.excluded);
    }
}

// fake_env hands out pointers into these strings, so the map must not change while a result of a
// lookup is in use.
std::map<std::string, std::string> env;
const char* fake_env(const char* name) {
    auto it = env.find(name);
    // Null stands for an unset name, as with getenv; a name set to an empty text gives an empty
    // string instead.
    return it == env.end() ? nullptr : it->second.c_str();
}

// The lower-case name goes before the upper-case one, and an empty value counts as unset: with
// https_proxy empty, b from HTTPS_PROXY is taken. A value that is set but unusable ends the
// search, so socks5 in https_proxy gives none although HTTPS_PROXY holds a usable address.
TEST(Proxy, ForHostReadsTheVariablesInOrder) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"HTTP_PROXY", "http://d:1"}, {"http_proxy", "http://c:1"}}, "http://c:1/"},
        {{{"HTTPS_PROXY", "http://b:1"}, {"https_proxy", "http://a:1"}}, "http://a:1/"},
        {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://b:1"}}, "http://b:1/"},
        {{{"https_proxy", "socks5://a:1"}, {"HTTPS_PROXY", "http://b:1"}}, std::nullopt},
        {{{"https_proxy", "http://a:1"}, {"no_proxy", "example.org"}}, std::nullopt},
        {{{"https_proxy", "http://a:1"}, {"NO_PROXY", "other.org"}}, "http://a:1/"},
    };
    for (const Case& c : cases) {
        env = c.vars;
        EXPECT_EQ(proxy::for_host("git.example.org", fake_env), c.address);
    }
    env.clear();
}

}  // namespace proxy_test
