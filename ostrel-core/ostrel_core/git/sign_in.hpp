// What to sign in with at a git host: GitHub takes no account password over https, only an access token;
// other hosts take a user name and password or a token, as they give them out.
#pragma once

#include <string_view>

namespace ostrel_core::git {

// Whether the host is GitHub's: its own host, any host with "github" in its name, or a host of GitHub's
// enterprise cloud (under ghe.com); a port after the last ":" does not count, letters in any case.
bool is_github(std::string_view host);

// The English sentence on what to sign in with at the host; the caller translates it.
std::string_view sign_in_hint(std::string_view host);

}  // namespace ostrel_core::git
