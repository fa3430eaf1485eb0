// The proxy address for git's remotes, made from the proxy environment variables. Pure functions apart from
// `for_host`'s reading of the environment; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::proxy {

// The proxy address of a proxy variable's text: the scheme in small letters ("http" or "https" only), "://",
// the user name and password when the text has them, the host with its port as written, and "/"; the path,
// query and fragment are dropped. None for another scheme, an empty host, or a "[" without its "]".
std::optional<std::string> system(std::string_view text);

// Whether a NO_PROXY list (entries separated by commas or blanks) exempts `host`: "*" exempts every host;
// an entry exempts the host itself and its subdomains (a leading "." is optional); letters match in either
// case, a port after the entry and the brackets of an IPv6 address are ignored.
bool excluded(std::string_view host, std::string_view no_proxy);

// The proxy for a remote on `host`: none when NO_PROXY or no_proxy exempts it; else `system` of the first of
// https_proxy, HTTPS_PROXY, http_proxy and HTTP_PROXY that is set and not empty.
using Env = const char* (*)(const char* name);
std::optional<std::string> for_host(std::string_view host, Env env);

}  // namespace ostrel_core::proxy
