/*
 * Picks a request's proxy from environment variables: the exemption list is checked first, then a
 * fixed table is walked in order and the first usable value wins.
 */
#include "ostrel_agent/http/proxy.hpp"

#include "ostrel_core/secrets/proxy.hpp"

namespace ostrel_agent::http {

namespace {

struct ProxyVariable {
    const char* name;
    const char* scheme;  // null: every scheme
};

constexpr ProxyVariable kProxyVariables[] = {
    {"ALL_PROXY", nullptr},   {"all_proxy", nullptr}, {"HTTPS_PROXY", "https"},
    {"https_proxy", "https"}, {"HTTP_PROXY", "http"}, {"http_proxy", "http"},
};

std::string_view env_text(Env env, const char* name) {
    const char* value = env(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

std::string proxy_for(std::string_view scheme, std::string_view host, Env env) {
    std::string_view no_proxy = env_text(env, "NO_PROXY");
    // A NO_PROXY that is set but empty still hides no_proxy, and then exempts no host.
    if (env("NO_PROXY") == nullptr) no_proxy = env_text(env, "no_proxy");
    if (!no_proxy.empty() && ostrel_core::proxy::excluded(host, no_proxy)) return {};
    for (const ProxyVariable& variable : kProxyVariables) {
        if (variable.scheme != nullptr && scheme != variable.scheme) continue;
        // With HTTPS_PROXY set to an empty string, an https request goes on to https_proxy.
        std::string_view value = env_text(env, variable.name);
        if (!value.empty()) return std::string(value);
    }
    return {};
}

}  // namespace ostrel_agent::http
