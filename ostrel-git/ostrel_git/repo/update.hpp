// Every write of the app to the repository (a merge's or an abort's update of the work tree, a file marked
// resolved, a commit or a merge's conclusion, with their index writes, a change of the repository's own
// settings) is one step, marked before its first change. A small record in the git folder, one per running
// app, names the step and what it needs to be finished or taken back; its writer holds a lock of the
// record's file for as long as it runs (the system drops it when the writer ends, however it ends, and it
// is seen from every PID namespace), and notes in it each of git's lock files it holds, by the file's
// identity, as soon as it holds it. The next reading of the repository settles a record whose writer is
// gone before it looks at the changes: it removes the lock files that are the very files the step noted,
// names any other lock and leaves it (the step is then settled at a later reading), finishes the step or
// takes it back, and says so once. A record of another app that still runs is never touched; one of an older
// version (which holds no lock of it) whose writer runs, seen in any PID namespace, or may run unseen, is
// named, as is a record this build cannot read.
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
// `Refs`: a fetch ("fetch" in `log`) or a push ("push") writes references for the remote (git's copies of
// its branches, tags, FETCH_HEAD), each whole by git's rename of its lock; cut off, what was written stands
// and the rest is as before, so only the step's own locks are left to clear away. `branch`, `from` and `to`
// are empty.
// One of git's lock files a step held: its path and the file's identity (device, inode, the moment it was
// made and the moment it last changed, in nanoseconds; 0 where the file system does not tell). `pin`, when
// there is one, is a name of the step's own for the same file, made and noted before the lock was linked
// to its place and removed only after the lock was renamed into place: while the pin is there, the lock file
// that is the pin's very file is the step's, on any file system.
struct HeldLock {
    std::string path;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint64_t born = 0;
    std::uint64_t changed = 0;
    std::string pin{};
    friend bool operator==(const HeldLock&, const HeldLock&) = default;
};

// One file of the work tree a step writes, noted before it is written: its repository path, what it held
// before (a blob id; none: no file) and what the step writes there (a blob id and git's file mode; none:
// the step removes it). A repair writes a file only where it holds exactly one of the two.
struct FileWrite {
    std::string path;
    std::optional<std::string> before;
    std::optional<std::string> written;
    std::uint32_t mode = 0;
    friend bool operator==(const FileWrite&, const FileWrite&) = default;
};

struct WorkUpdate {
    enum class Kind { Forward, Conflicts, Abort, Resolve, Commit, Conclude, Settings, Refs };
    std::string branch;
    std::optional<std::string> from;
    std::string to;
    Kind kind = Kind::Forward;
    std::string log;
    // The process that writes it and the moment it started (0: not known), for the reader of the record;
    // whether it still runs is told by the lock of the record's file.
    long pid = 0;
    std::uint64_t start = 0;
    std::string path{};
    std::string name{};
    std::vector<IndexChange> changes{};
    std::vector<std::pair<std::string, std::string>> settings{};
    std::vector<HeldLock> locks{};   // git's lock files the step holds, or held when it was cut off
    std::vector<FileWrite> files{};  // the work tree's files the step writes, noted before it writes them
    friend bool operator==(const WorkUpdate&, const WorkUpdate&) = default;
};

// This app's own mark, unique among the apps of every PID namespace: its process id and a random number
// drawn once. The names of the step's files beside git's (its record, the files it writes before it renames
// them into place) end in it.
std::string own_mark();
// The mark of the record at `path` (what follows "quondel-update-" in its name; "" for the old shared
// record).
std::string mark_of(std::string_view path);

// The record's text, and the update a text holds (none for anything else).
std::string record_of(const WorkUpdate& update);
std::optional<WorkUpdate> update_in(std::string_view text);

// The record of a step, open: its file and the lock held on it (by the writer, or by the reading that settles
// a record whose writer is gone). While one is open on a thread, the locks that thread takes are noted in it.
class StepRecord {
  public:
    StepRecord() = default;
    StepRecord(std::string path, int fd);
    ~StepRecord();
    StepRecord(StepRecord&& other) noexcept;
    StepRecord& operator=(StepRecord&&) = delete;
    StepRecord(const StepRecord&) = delete;
    StepRecord& operator=(const StepRecord&) = delete;
    const std::string& path() const { return path_; }
    // Adds a line to the record (flushed); false when it could not be written whole.
    bool add(std::string_view line);
    // Removes the record's file: its step ended.
    void remove();
    // Lets go of the file without closing it.
    void release() {
        path_.clear();
        fd_ = -1;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// The name of the records' files in the git folder: "quondel-update" (as one app named it before there was a
// record per app) or "quondel-update-" and the app's own mark.
bool is_record_name(std::string_view name);

// The identity of the file at `path` now; none when there is none.
std::optional<HeldLock> file_identity(const std::string& path);
// Whether the file at the noted lock's path is the very file the step noted: through its pin, or by an
// identity that tells a new file from an old one (no file, or one only known by device and inode, is not).
bool still_held(const HeldLock& noted);
// As `holding`, for a lock the step makes itself: the file `pin` (made by the step, under a name of its own)
// is noted as the lock at `lock` before it is linked there.
void holding_pinned(const std::string& lock, const std::string& pin);
// The locks the record at `record`, when it is a link, notes as its step's and that are still the very files
// noted (read through the link, never written); none for anything else.
std::vector<HeldLock> locks_of_linked(const std::string& record);
// The record of the git folder that is a link and notes `lock` as its step's own; none when there is none.
std::optional<std::string> linked_record_of(git_repository* repo, const std::string& lock);
// What the step this thread runs notes of a lock file it took, right after it took it, and when git renamed
// it into place or removed it; nothing without a step. A lock whose identity cannot be noted is held all the
// same (it is then named, never removed, when the step is cut off).
void holding(const std::string& lock);
void released(const std::string& lock);

// The update marked, as this app's, for as long as the writer runs: a crash leaves the record for the next
// reading to settle; an update that ended while the program ran, well or not, leaves none.
struct Marking {
    Marking(git_repository* repo, WorkUpdate update);
    ~Marking();
    Marking(const Marking&) = delete;
    Marking& operator=(const Marking&) = delete;
    std::optional<StepRecord> record;
    std::optional<Problem> problem;  // the record could not be written: nothing may be touched

  private:
    StepRecord* outer_ = nullptr;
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

// Finishes or takes back an update whose record the repository holds and whose writer is gone; none when
// there is no such record (or one whose update had ended, which is dropped without a word). One record is
// settled and told at a time; another waits for the next reading.
std::optional<Settled> settle_update(git_repository* repo);

}  // namespace ostrel_git::repo
