// Which remote the checked-out branch talks to, and which remote branch a branch follows
// (branch.<name>.remote and branch.<name>.merge): read from the configuration of every level, written to
// the repository's own.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

// The address of the remote the branch that HEAD names fetches from: the one its configuration names, or
// "origin" when it names none, names "." or sets only one of the two keys. None when that remote is missing
// or its address is no text.
std::optional<std::string> spoken_to(git_repository* repo, git_reference* head);

// What the configuration (every level) says of a remote: its address and push address (each with the
// longest url.<base>.insteadOf prefix replaced), its fetch and push rules in libgit2's order, and whether
// it mirrors. Read by walking the configuration (see `spoken_to`); none when it names no address.
struct Configured {
    std::string name;
    std::string url;
    std::optional<std::string> push_url;
    std::vector<std::string> fetch;
    std::vector<std::string> push;
    bool mirror = false;
};
std::optional<Configured> configured(git_config* config, const std::string& name);

// The full name of the branch's upstream, as git names it: branch.<name>.merge mapped through the first
// fetch refspec of branch.<name>.remote that takes it (the merge value itself for the remote "."); none
// when either key is unset or no refspec takes it. libgit2's own git_branch_upstream_name looks the remote
// up, which leaks in libgit2 1.5.1 (see `spoken_to`).
std::optional<std::string> upstream_name(git_repository* repo, std::string_view branch);

// The site of the remote that the branch checked out in the repository holding `folder` talks to; none on
// any failure.
std::optional<std::string> site_at(const ostrel_core::paths::Path& folder);

// What the branch (short or full name) follows: none, (remote name, merge value), or a Problem when it
// follows a branch of this repository or is set up only by half.
using Followed = std::optional<std::pair<std::string, std::string>>;
std::expected<Followed, ostrel_core::git::Problem> follows(git_repository* repo, std::string_view branch);

// Sets the branch to follow `merge` of `remote` in the repository's own configuration, unless it already
// sets either key there: true when it set them, false when it changed nothing.
std::expected<bool, ostrel_core::git::Problem> follow(git_repository* repo, std::string_view branch,
                                                      const std::string& remote, const std::string& merge);

}  // namespace ostrel_git::repo
