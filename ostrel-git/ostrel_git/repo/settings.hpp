// The app's changes of the repository's own settings (the name and e-mail address, the remote, what a
// branch follows): each is one recorded step (see update.hpp), written into git's lock of the file and
// renamed into place at once, so a cut-off change leaves the settings as they were or as they were meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

// Sets each (key, value) in the repository's own settings (its file "config"), as one step for
// `purpose` ("identify", "remote" or "follow": what the next reading says of it when it was cut off).
// Refused, naming the file, while git's lock of the settings is there.
std::optional<ostrel_core::git::Problem> write_settings(
    git_repository* repo, std::string_view purpose,
    const std::vector<std::pair<std::string, std::string>>& settings);

}  // namespace ostrel_git::repo
