// The proxy a request of the agent goes through, from the environment as the agent's HTTP client reads it.
// The adapter looks it up itself and switches libcurl's own reading of the environment off, so the
// variables and their order are this file's alone.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_agent::http {

using Env = const char* (*)(const char* name);

// The proxy for a request to `host` over `scheme` ("http" or "https"): the value, as written, of the first
// of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY and http_proxy that is set, not empty and
// meant for the scheme (the ALL variables for both, the others for their own); empty (no proxy) when there
// is none or NO_PROXY (else no_proxy) exempts the host. The value may name any scheme libcurl speaks
// (socks5 too).
std::string proxy_for(std::string_view scheme, std::string_view host, Env env);

}  // namespace ostrel_agent::http
