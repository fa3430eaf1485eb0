// What the work tree's files hold beside what commits hold, as a repair of a cut-off update asks it: the
// paths two commits differ in, a file's blob as git would keep it, and a commit's blob at a path. Each reads
// only; none keeps anything between calls.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo::work_files {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// Every path that differs between the trees of `from` (none: an empty tree) and `to`.
std::expected<std::vector<Path>, Problem> between(git_repository* repo, const git_commit* from,
                                                  const git_commit* to);

// What the file at repository path `path` holds now, as git would keep it: its blob's id, or none where there
// is no file; "other" (the outer none) for a folder or a file that cannot be read.
std::optional<std::optional<git_oid>> held_now(git_repository* repo, const Path& path);

// The id of what `commit` holds at `path` as a file; none when it holds none.
std::optional<git_oid> blob_at(const git_commit* commit, const Path& path);

}  // namespace ostrel_git::repo::work_files
