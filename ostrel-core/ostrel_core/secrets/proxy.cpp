/*
 * for_host first asks excluded whether a list exempts the host, and only then lets system turn a
 * variable's text into an address. Host names are compared through bare_host, which brings both
 * sides to one form, so "[::1]:80" and "::1" are equal. system checks the host but copies user
 * info, host and port as written. The matching is on text alone: no name is resolved and no
 * address range worked out.
 */
#include "ostrel_core/secrets/proxy.hpp"

#include <algorithm>

namespace ostrel_core::proxy {

namespace {

char small(char c) {
    // Only A to Z change, whatever the locale; other bytes pass through.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), small);
    return out;
}

// The host of a host text, without brackets and port, in small letters.
std::string bare_host(std::string_view s) {
    if (s.starts_with('[')) {
        std::size_t close = s.find(']');
        // For "[::1]:8080" the bracket closes at 4, so 3 characters from index 1 give "::1".
        return lowered(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    // Only a single ":" can start a port; an unbracketed IPv6 address keeps its colons.
    if (std::size_t colon = s.find(':');
        colon != std::string_view::npos && s.find(':', colon + 1) == s.npos) {
        // "example.org:8080" has one colon and loses its port; "::1" has two and stays whole.
        s = s.substr(0, colon);
    }
    while (s.ends_with('.')) s.remove_suffix(1);
    return lowered(s);
}

}  // namespace

std::optional<std::string> system(std::string_view text) {
    std::size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    std::string scheme = lowered(text.substr(0, sep));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view authority = text.substr(sep + 3);
    // Cut before looking for "@", so that one in a path or query is not taken for the end of the
    // user info.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::string_view userinfo;
    std::string_view hostport = authority;
    // The last "@" divides, since a password may itself hold one; the part kept includes the "@".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        userinfo = authority.substr(0, at + 1);
        hostport = authority.substr(at + 1);
    }
    std::string_view host;
    if (hostport.starts_with('[')) {
        std::size_t close = hostport.find(']');
        // A "[" without its "]" is no address; falling back to the last ":" would make a broken one.
        if (close == std::string_view::npos) return std::nullopt;
        host = hostport.substr(1, close - 1);
    } else {
        // Without a colon rfind gives npos and the whole text is the host; ":8080" leaves an empty
        // host and is turned down below.
        host = hostport.substr(0, hostport.rfind(':'));
    }
    if (host.empty()) return std::nullopt;
    std::string address = scheme;
    address += "://";
    address += userinfo;
    address += hostport;
    address += '/';
    return address;
}

bool excluded(std::string_view host, std::string_view no_proxy) {
    const std::string name = bare_host(host);
    if (name.empty()) return false;
    while (!no_proxy.empty()) {
        std::size_t end = no_proxy.find_first_of(", \t");
        std::string_view entry = no_proxy.substr(0, end);
        no_proxy = end == std::string_view::npos ? std::string_view() : no_proxy.substr(end + 1);
        if (entry == "*") return true;
        while (entry.starts_with('.')) entry.remove_prefix(1);
        std::string want = bare_host(entry);
        // Neighbouring separators, as in "a, b", yield empty entries, which match nothing.
        if (want.empty()) continue;
        if (name == want) return true;
        // For the entry "example.org" (11 characters), "git.example.org" (15) has a "." at index 3
        // and matches; "myexample.org" (13) has "y" at index 1 and does not.
        if (name.size() > want.size() && name.ends_with(want) && name[name.size() - want.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

std::optional<std::string> for_host(std::string_view host, Env env) {
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        if (const char* list = env(name); list != nullptr && excluded(host, list)) return std::nullopt;
    }
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        // The first variable with a text decides: if system rejects it, the result is none and the
        // later ones are not tried.
        if (const char* text = env(name); text != nullptr && text[0] != '\0') return system(text);
    }
    return std::nullopt;
}

}  // namespace ostrel_core::proxy
