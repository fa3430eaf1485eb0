/*
 * Chooses the sign-in sentence for a host by testing the host's text alone, without any network
 * access. The host is stripped of its port and lowercased before the name tests, and a host that
 * passes neither test gets the general sentence.
 */
#include "ostrel_core/git/sign_in.hpp"

#include <algorithm>
#include <string>

namespace ostrel_core::git {

namespace sign_in_cpp {

// The domain under which GitHub's enterprise cloud gives its customers their hosts.
constexpr std::string_view kEnterpriseCloud = ".ghe.com";

}  // namespace sign_in_cpp

bool is_github(std::string_view host) {
    using namespace sign_in_cpp;
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        // Only digits count as a port, so the last group of a bare IPv6 address in brackets stays:
        // "1]" is not all digits. A lone trailing colon is dropped too.
        if (std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
            host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    std::string lower(host);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The suffix begins with a dot, so "x.ghe.com" matches but "ghe.com" and "xghe.com" do not.
    return lower.find("github") != std::string::npos || lower.ends_with(kEnterpriseCloud);
}

std::string_view sign_in_hint(std::string_view host) {
    if (is_github(host)) {
        return "GitHub takes no account password here: use a personal access token as the password, with any "
               "user name or none. For a private repository it needs the “repo” scope (classic token) or "
               "“Contents: read and write” (fine-grained token), and your organisation may ask you to "
               "authorise it for SSO.";
    }
    return "Your user name and password, or an access token as the password where the host gives out those.";
}

}  // namespace ostrel_core::git
