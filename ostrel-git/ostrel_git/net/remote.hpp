// The checks every remote run makes before it connects: the remote it talks to (only https, a folder or a
// "file" address; fetch rules that cannot move the checked-out branch; for a push, no rules of the remote's
// own), and what fetching maps a remote branch to.
#pragma once

#include <git2.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_git/net/wire.hpp"
#include "ostrel_git/repo/remote.hpp"

namespace ostrel_git::net {

// A remote that passed the checks: what the configuration says of it, the address the run uses (trimmed;
// for a push its push address when it has one), and where libgit2 connects: the address, or for a relative
// folder path that folder in the work tree, as git takes it (libgit2 would look from the process's).
struct Checked {
    repo::Configured remote;
    std::string address;
    std::string connect;
};

// Checks the remote `name` of `repo` for a fetch or (`for_push`) a push; the wire's hidden texts and
// sign-in origin become the address's, and a password written in the address counts as offered.
std::expected<Checked, Problem> remote(git_repository* repo, const std::string& name, bool for_push,
                                       Wire& wire);

// The libgit2 remote a run talks through: made without a name from the checked address (libgit2 1.5.1's
// lookup of a named remote leaks, see repo::configured), so it has no rules of its own.
std::expected<lib::Remote, Problem> unnamed(git_repository* repo, const Checked& checked);

// A full branch name without its leading "refs/heads/".
std::string_view short_branch(std::string_view branch);

// The remote-tracking branch that fetching maps the remote branch `merge` (a full name) to: the first of
// the remote's fetch rules with a place to fetch into that takes it. None when none does.
std::optional<std::string> known_as(const repo::Configured& remote, std::string_view merge);

}  // namespace ostrel_git::net
