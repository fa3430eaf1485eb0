// Every write of the app to the repository (a merge's or an abort's update of the work tree, a file marked
// resolved, a commit or a merge's conclusion, with their index writes, a change of the repository's own
// settings) is one step, marked before its first change. A small record in the git folder names the step
// and what it needs to be finished or taken back, and the next reading of the repository settles a record
// it finds before it looks at the changes: it removes the locks the step's writer left (the record says the
// writer was the app, and that it is gone), finishes the step or takes it back, and says so once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;

// One entry of the index a commit brings up to date afterwards: the path, the entry the commit staged (none:
// removed) and the entry the index held before (none: none), each as blob id and file mode.
struct IndexEntry {
    std::string id;
    std::uint32_t mode = 0;
    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};
struct IndexChange {
    std::string path{};
    std::optional<IndexEntry> staged;
    std::optional<IndexEntry> before;
    friend bool operator==(const IndexChange&, const IndexChange&) = default;
};

// One step under way; `branch` is a full reference name, or "HEAD" for a detached HEAD (an abort only).
// `Forward`: the files go to `to` and the branch then moves from `from` (none: no commit yet) to `to` with
// the reflog line `log`. `Conflicts`: git's own merge writes the conflicts of `to` into the files, and the
// branch stays. `Abort`: the merge of `to` into `from` that stopped at conflicts is taken back (its files
// put back as `from` has them, its state cleared), and the branch stays. A cut-off `Conflicts` update is
// taken back, a cut-off `Abort` finished: both end as before the merge. `Resolve`: the index is written
// with the file at repository path `path` (shown as `name`) marked resolved; git's rename of the index
// file makes it all or nothing. `Commit` and `Conclude` (a commit that concludes a merge): the branch
// moves from `from` to the new commit `to`; then a conclusion clears the merge state, and the index learns
// `changes`. Cut off before the branch moved, nothing was committed; after, what follows is finished.
// `Settings`: the repository's own configuration gets `settings` (key, value), all in one rename of git's
// lock of the file, so either all are there or none; `log` names what they are for ("identify", "remote",
// "follow"), and `branch`, `from` and `to` are empty.
struct WorkUpdate {
    enum class Kind { Forward, Conflicts, Abort, Resolve, Commit, Conclude, Settings };
    std::string branch;
    std::optional<std::string> from;
    std::string to;
    Kind kind = Kind::Forward;
    std::string log;
    // The process that writes it and the moment it started (0: not known): once that process is gone, a
    // lock it left is its own.
    long pid = 0;
    std::uint64_t start = 0;
    std::string path{};
    std::string name{};
    std::vector<IndexChange> changes{};
    std::vector<std::pair<std::string, std::string>> settings{};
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

// The moment a process started (0: not known), as the system counts it: with the process id it names one
// process for good, where an id alone is used again.
std::uint64_t started_at(long pid);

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
