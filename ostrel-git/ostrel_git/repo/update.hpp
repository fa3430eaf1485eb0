// The work tree's update by a merge or by a merge's abort, marked before it touches a file. A merge starts
// from a vault without changes, so an update that a crash cut off can always be finished or taken back: a
// small record in the git folder names the branch, the commit it held and the commit the files are brought
// to (or merged with), and the next reading of the repository settles a record it finds before it looks at
// the changes.
#pragma once

#include <optional>
#include <string>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;

// One update under way. `Forward`: the files go to `to` and the branch then moves from `from` (none: no
// commit yet) to `to` with the reflog line `log`. `Conflicts`: git's own merge writes the conflicts of `to`
// into the files, and the branch stays. `Abort`: the merge of `to` into `from` that stopped at conflicts is
// taken back (its files put back as `from` has them, its state cleared), and the branch stays. A cut-off
// `Conflicts` update is taken back, a cut-off `Abort` finished: both end as before the merge.
struct WorkUpdate {
    enum class Kind { Forward, Conflicts, Abort };
    std::string branch;
    std::optional<std::string> from;
    std::string to;
    Kind kind = Kind::Forward;
    std::string log;
    // The process that writes it: once it is gone, an index lock it left is its own.
    long pid = 0;
    friend bool operator==(const WorkUpdate&, const WorkUpdate&) = default;
};

// The record's text, and the update a text holds (none for anything else).
std::string record_of(const WorkUpdate& update);
std::optional<WorkUpdate> update_in(std::string_view text);

// Writes the record into the repository's git folder, flushed and renamed into place; a Problem when it
// cannot be written (then nothing may be touched).
std::optional<Problem> mark(git_repository* repo, const WorkUpdate& update);
// Removes the record: the update ended (well or not) while the program ran.
void unmark(git_repository* repo);

// The update marked, as this process's, for as long as the writer runs: a crash leaves the record for the
// next reading to settle; an update that ended while the program ran, well or not, leaves none.
struct Marking {
    Marking(git_repository* repo, WorkUpdate update);
    ~Marking();
    Marking(const Marking&) = delete;
    Marking& operator=(const Marking&) = delete;
    git_repository* repo;
    std::optional<Problem> problem;  // the record could not be written: nothing may be touched
};

// How a left update was settled.
struct Settled {
    std::string title;   // translated
    std::string body;    // translated
    bool files = false;  // files of the vault were written
    bool kept = false;   // not settled: the record stays, to be tried at the next reading
};

// Finishes or takes back the update whose record the repository holds; none when there is no record (or
// one whose update had ended, which is dropped without a word).
std::optional<Settled> settle_update(git_repository* repo);

}  // namespace ostrel_git::repo
