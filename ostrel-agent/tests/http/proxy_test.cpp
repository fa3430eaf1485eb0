/*
 * Checks proxy_for against a table of made-up environments: a case gives the variables, the scheme
 * and the host, and the proxy expected, with an empty string for none. The lookup goes through
 * fake_env, which reads the map that current points to, so current has to be set before the call.
 */
#include "ostrel_agent/http/proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace proxy_test {

using ostrel_agent::http::proxy_for;

// The environment of the case being run (tests never change the process's own).
const std::map<std::string, std::string>* current = nullptr;

// Null means that a variable is not set, an empty string that it is set but empty, and the cases
// rely on both. current must not be null here.
const char* fake_env(const char* name) {
    auto it = current->find(name);
    return it == current->end() ? nullptr : it->second.c_str();
}

TEST(ProxyFor, TakesTheVariablesInTheirOrderForTheScheme) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* scheme;
        const char* host;
        const char* proxy;
    };
    // NO_PROXY matches the end of a host name: example.com exempts api.example.com, example.org
    // does not. Once NO_PROXY is set, no_proxy is not consulted, so the host h still gets its
    // proxy.
    const Case cases[] = {
        {"nothing set", {}, "https", "api.example.com", ""},
        {"ALL_PROXY before the scheme's own",
         {{"ALL_PROXY", "socks5://127.0.0.1:1080"}, {"HTTPS_PROXY", "http://p:1"}},
         "https",
         "api.example.com",
         "socks5://127.0.0.1:1080"},
        {"a socks value passes as written",
         {{"all_proxy", "socks5h://u:pw@proxy:9"}},
         "http",
         "h",
         "socks5h://u:pw@proxy:9"},
        {"upper case before lower case",
         {{"HTTPS_PROXY", "http://a:1"}, {"https_proxy", "http://b:1"}},
         "https",
         "h",
         "http://a:1"},
        {"HTTP_PROXY is read too", {{"HTTP_PROXY", "http://a:1"}}, "http", "h", "http://a:1"},
        {"https variables are not for http", {{"https_proxy", "http://a:1"}}, "http", "h", ""},
        {"http variables are not for https", {{"http_proxy", "http://a:1"}}, "https", "h", ""},
        {"an empty value is passed over",
         {{"ALL_PROXY", ""}, {"http_proxy", "http://b:1"}},
         "http",
         "h",
         "http://b:1"},
        {"NO_PROXY exempts the host",
         {{"ALL_PROXY", "http://a:1"}, {"NO_PROXY", "example.com"}},
         "https",
         "api.example.com",
         ""},
        {"no_proxy when NO_PROXY is not set",
         {{"ALL_PROXY", "http://a:1"}, {"no_proxy", "localhost,127.0.0.1"}},
         "http",
         "127.0.0.1",
         ""},
        {"NO_PROXY set hides no_proxy",
         {{"ALL_PROXY", "http://a:1"}, {"NO_PROXY", "other"}, {"no_proxy", "h"}},
         "http",
         "h",
         "http://a:1"},
        {"NO_PROXY for another host",
         {{"ALL_PROXY", "http://a:1"}, {"NO_PROXY", "example.org"}},
         "https",
         "api.example.com",
         "http://a:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current = &c.env;
        EXPECT_EQ(proxy_for(c.scheme, c.host, fake_env), c.proxy);
    }
    // The maps end with this function, so the pointer is not left aimed at one of them.
    current = nullptr;
}

}  // namespace proxy_test
