// Fetching the remote the checked-out branch follows, and pulling: a fetch whose brought commit the merge
// job then merges. Each run opens the repository itself and checks all it relies on before it connects;
// on a planning wire it stops once its checks passed.
#pragma once

#include <git2.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/net/ended.hpp"
#include "ostrel_git/net/wire.hpp"
#include "ostrel_git/repo/merge.hpp"

namespace ostrel_git::net {

// The full name of the checked-out branch; none on a detached HEAD or one that cannot be read.
std::optional<std::string> checked_out(git_repository* repo);

// The fetch step of fetch and pull: the branches of the remote `name` by its own fetch rules, after the
// remote and the run's expectation (`source`, `target`) are checked. None when it is done; else
// `Cancelled` or a Problem.
std::optional<Ended> fetched(const ostrel_core::paths::Path& vault, Wire& wire, const std::string& name,
                             const std::string& source, const std::string& target);

// Fetches the remote the checked-out branch follows ("origin" when it follows none or none is checked
// out): `Fetched`, `Cancelled` or a Problem.
Ended fetch(const ostrel_core::paths::Path& vault, Wire& wire);

// Fetches what the checked-out branch follows and gives what the merge job is to merge; `Cancelled` or a
// Problem. Changes nothing but the fetched references and FETCH_HEAD.
std::variant<repo::Pulled, Cancelled, Problem> pull(const ostrel_core::paths::Path& vault, Wire& wire);

// The commit that the last fetch brought for the remote branch `merge` (a full name), read from
// FETCH_HEAD; none when it brought none or the file cannot be read.
std::optional<std::string> brought(git_repository* repo, std::string_view merge);

}  // namespace ostrel_git::net
