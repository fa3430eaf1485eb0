// Setting a vault up for git: a new repository in its folder, the name and e-mail address commits carry,
// and the address of the remote "origin".
#pragma once

#include <optional>
#include <string_view>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// Makes the vault's folder a new repository, HEAD on the user's default branch (init.defaultBranch of the
// global and system configuration, else "main"); refused inside a repository.
std::optional<Problem> init(const Path& vault);

// Writes the trimmed name and e-mail address into the repository's own configuration, the name first.
std::optional<Problem> identify(const Path& vault, std::string_view name, std::string_view email);

// Sets the address of the remote "origin" (made when missing) to the trimmed https address; an address
// that holds a password is refused, since the configuration would keep it in plain text.
std::optional<Problem> set_remote(const Path& vault, std::string_view address);

}  // namespace ostrel_git::repo
