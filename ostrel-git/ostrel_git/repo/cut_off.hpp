// Settling a step the app was cut off in: what its record notes is finished, taken back or left, and the
// user is told which, naming every file and lock that is left as another writer made it.
#pragma once

#include <git2.h>

#include <optional>

#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

// Settles the step `u` of `record`, whose writer is gone: the locks it noted that are still the very files
// it noted and its side files are removed, then the step is finished or taken back where the files and the
// branch allow it (the record goes once it ended). A lock the step held whose path holds another file now
// (another program's lock, made since) is left, and named by its file.
std::optional<Settled> settle_cut_off(git_repository* repo, const WorkUpdate& u, StepRecord& record);

}  // namespace ostrel_git::repo
