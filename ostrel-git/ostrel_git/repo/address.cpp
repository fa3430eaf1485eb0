/*
 * Splits a remote's address into parts and derives from them the texts used for signing in and for
 * messages. `address` does the splitting, and `site`, `host` and `shown` each rebuild what they
 * need from its slices. Those slices point into the caller's text, which must outlive them.
 * `account_for` and `kept_secret` then form the name and the content of a kept sign-in.
 */
#include "ostrel_git/repo/address.hpp"

#include <string.h>

#include <algorithm>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_git::repo {

namespace address_cpp {

char lower(char c) {
    // Only ASCII letters change, whatever the locale; bytes of multi-byte characters pass through
    // as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace address_cpp

std::optional<Address> address(std::string_view text) {
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    Address a;
    a.scheme = text.substr(0, sep);
    const std::size_t start = sep + 3;
    // "/", "?" and "#" are ASCII, so no byte of a multi-byte character is taken for one.
    std::size_t end = text.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view authority = text.substr(start, end - start);
    // The last "@" divides, so one inside a password stays with the user information: "a:b@c@host"
    // gives "a:b@c" and "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        a.userinfo = authority.substr(0, at);
        a.host_port = authority.substr(at + 1);
    } else {
        a.host_port = authority;
    }
    a.rest = text.substr(end);
    return a;
}

bool signed_in_at(std::string_view text) {
    return text.size() >= 8 && address_cpp::same_ignoring_case(text.substr(0, 8), "https://");
}

std::optional<std::string> site(std::string_view text) {
    const std::optional<Address> a = address(text);
    if (!a || !signed_in_at(text)) return std::nullopt;
    std::string out(a->host_port);
    for (char& c : out) c = address_cpp::lower(c);
    constexpr std::string_view port = ":443";
    if (out.ends_with(port)) {
        const std::string_view before = std::string_view(out).substr(0, out.size() - port.size());
        // "example.org:443" and "[::1]:443" lose the port. "::1:443" keeps it, because a colon
        // remains before it and no bracket shows where the address ends.
        if (before.find(':') == std::string_view::npos || before.ends_with(']')) out.resize(before.size());
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string host(std::string_view text) {
    const std::optional<Address> a = address(text);
    if (!a) return {};
    std::string_view hp = a->host_port;
    if (hp.starts_with('[')) {
        hp = hp.substr(0, hp.find(']'));
        // For "[::1]:80" the line above leaves "[::1", and this takes off the bracket. The `min`
        // covers a text of brackets alone, where the search finds nothing.
        hp.remove_prefix(std::min(hp.find_first_not_of('['), hp.size()));
        return std::string(hp);
    }
    return std::string(hp.substr(0, hp.find(':')));
}

std::string shown(std::string_view text) {
    const std::optional<Address> a = address(text);
    if (!a) return std::string(text);
    const std::string_view path = a->rest.substr(0, a->rest.find_first_of("?#"));
    std::string out(a->scheme);
    out += "://";
    out += a->host_port;
    out += path;
    return out;
}

std::string account_for(std::string_view site, const std::optional<ostrel_core::paths::Path>& vault) {
    std::string out = "git:";
    out += site;
    if (vault) {
        out += " vault:";
        out += ostrel_core::paths::shown(*vault);
    }
    return out;
}

ostrel_core::secrets::Secret kept_secret(std::string_view user,
                                         const ostrel_core::secrets::Secret& password) {
    const std::string_view name =
        ostrel_core::text::trim(user).empty() ? kNoUser : ostrel_core::text::trim(user);
    // Built in a buffer of its final size, so that no reallocation leaves a copy, and wiped after.
    std::string text;
    text.reserve(name.size() + 1 + password.size());
    text += name;
    text += '\n';
    text += password.view();
    // The secret has to be built before the wipe, which fills the buffer with zeros. Unlike a
    // plain `memset`, `explicit_bzero` is not optimised away for a buffer that is about to go.
    ostrel_core::secrets::Secret out(text);
    ::explicit_bzero(text.data(), text.size());
    return out;
}

}  // namespace ostrel_git::repo
