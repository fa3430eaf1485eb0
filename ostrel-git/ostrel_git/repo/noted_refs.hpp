// The references a fetch or a push writes for the remote (git's copies of the remote's branches, the tags a
// fetch brings along, FETCH_HEAD) are written inside a step of the app (update.hpp): each of git's locks of
// them is noted in the step's record (a reference's and FETCH_HEAD's before it is taken, a symbolic
// reference's as soon as it is held), so that a start after a kill removes the very locks the step left and
// names any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;

// While one lives, every reference written through `repo` (libgit2's own writes included) takes git's lock
// of it first, noted in the step this thread runs (a reference to an id: the step makes the lock itself,
// `OwnLock`, noted before it is there), and only then writes and renames it; the repository's own reference
// database is put back when it ends. `problem`: it could not be put in place, and nothing may be written.
class NotedRefs {
  public:
    explicit NotedRefs(git_repository* repo);
    ~NotedRefs();
    NotedRefs(const NotedRefs&) = delete;
    NotedRefs& operator=(const NotedRefs&) = delete;
    std::optional<Problem> problem;

  private:
    git_repository* repo_;
    git_refdb* before_ = nullptr;
};

// Writes `text` as the file `name` of the git folder (FETCH_HEAD) the way git writes it: into git's lock of
// it, made only where there is none (by the step itself, `OwnLock`, noted before it is there), then renamed
// into place. A lock that is there
// already is another program's: named, and left.
std::optional<Problem> write_noted(git_repository* repo, const std::string& name, std::string_view text);

}  // namespace ostrel_git::repo
