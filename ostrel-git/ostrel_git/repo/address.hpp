// A remote's address as the repository's configuration holds it: its parts, the site its sign-in is kept
// under, the host named in messages, the form it may be shown in, and the keychain account and kept text
// of a sign-in. Nothing here decodes percent-escapes or opens a connection; no function fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"

namespace ostrel_git::repo {

// The parts of an address "scheme://[userinfo@]host_port rest", as slices of its text.
struct Address {
    std::string_view scheme;
    std::optional<std::string_view> userinfo;  // before the authority's last "@"
    std::string_view host_port;                // after it (the whole authority without one)
    std::string_view rest;                     // path, query and fragment
    friend bool operator==(const Address&, const Address&) = default;
};

// The parts; none for a text without "://" (a folder path, or ssh's host:path form).
std::optional<Address> address(std::string_view text);

// Whether the text begins with "https://" in any case: the only addresses a sign-in is kept for.
bool signed_in_at(std::string_view text);

// The sign-in key of an https address: host and port in ASCII lower case, without the default ":443"
// (kept after an unbracketed IPv6 address, where it cannot be told from the address). None for any other
// address and for an empty host.
std::optional<std::string> site(std::string_view text);

// The host without its port (an IPv6 address without its brackets); empty when there is none.
std::string host(std::string_view text);

// The address without user information, query and fragment (a password may hide in any of them); the text
// unchanged when it has no parts.
std::string shown(std::string_view text);

// The keychain account of a sign-in kept for `site`: "git:<site>", and for a vault's own sign-in
// " vault:" and the vault's key path as text (bytes that are not UTF-8 replaced by U+FFFD).
std::string account_for(std::string_view site, const std::optional<ostrel_core::paths::Path>& vault);

// The user name kept when the user gave none.
inline constexpr std::string_view kNoUser = "z-mjgkwm-gcsjx";

// The kept text of a sign-in: the user name trimmed of white space (`kNoUser` when nothing is left), a line
// feed, and the password exactly as typed. No unwiped copy of the password is left behind.
ostrel_core::secrets::Secret kept_secret(std::string_view user, const ostrel_core::secrets::Secret& password);

}  // namespace ostrel_git::repo
