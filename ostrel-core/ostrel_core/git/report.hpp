// What the git service holds for the core and the shell besides the repository state: the report of the
// last finished operation, the history of a file, a file's diff, the progress of a remote operation, the
// commit message suggestion, the conflicts of a merge, and the agent's read-only questions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::git {

// The result of a finished operation. The service makes each through the makers below, which set the kind
// and the sentence the user is told (translated; none where the service or the views report the outcome in
// their own way).
struct Outcome {
    enum Kind : std::uint8_t {
        Done,
        CommitMade,
        NeedIdentity,
        RepoMade,
        RemoteSet,
        PushRejected,
        MergeStopped,
        Cancelled
    };
    Kind kind = Done;
    // The sentence for the outcome, translated; none when there is nothing to say.
    std::optional<std::string> sentence{};
    // A commit made: its short id and the remark shown after it, when there is one. The name and e-mail
    // address needed: the name and the address to suggest (empty when none is known).
    std::string name{};
    std::optional<std::string> more{};
    std::string email{};
    // A merge stopped: the number of conflicted files.
    std::uint64_t count = 0;
    // The sentence must be read whole before anything else is said over it: a sign-in kept in plain.
    bool heed = false;

    std::optional<std::string> told() const { return sentence; }

    // commit
    static Outcome committed(std::string short_id, std::optional<std::string> remark);
    // a commit or merge that stopped for want of a name and e-mail address
    static Outcome unidentified(std::string name, std::string email);
    static Outcome identified();
    static Outcome initialized();
    static Outcome remote_set();
    // merge or pull: nothing to merge, a fast-forward to `short_id` (from `old`, none on a branch without
    // commits), a merge commit made, or conflicts left in `files` files
    static Outcome up_to_date();
    static Outcome updated(const std::string& short_id, const std::optional<std::string>& old);
    static Outcome merged(const std::string& id, const std::string& short_id);
    static Outcome stopped(std::uint64_t files);
    static Outcome resolved(const paths::Path& path);
    static Outcome aborted();
    static Outcome fetched();
    // push: pushed to `to` (which the branch follows from now on when `follows`), nothing to push, or
    // refused because the remote has commits the branch lacks
    static Outcome pushed(const std::string& to, bool follows);
    static Outcome nothing_to_push();
    static Outcome rejected();
    // fetch, pull or push cancelled
    static Outcome cancelled();
    // a sign-in kept for `site` (in the settings file for want of a password store when `in_settings`), or
    // forgotten
    static Outcome kept(const std::string& site, bool in_settings);
    // a sign-in for `site` that the password store could not keep (its failure `why`): used from memory
    // until the program ends
    static Outcome held(const std::string& site, const std::string& why);
    static Outcome forgotten(const std::string& host);

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The report of the last finished operation: which operation (`op`), how it ended, and its number (1 for
// the first, raised for every operation that finishes), so that a report is shown once.
struct Report {
    std::uint8_t op = 0;
    std::variant<Outcome, Problem> result;
    std::uint64_t number = 0;
};

// One entry of a file's history.
struct Commit {
    std::string id;  // the full hexadecimal id
    std::string short_id;
    std::string author;
    std::string summary;    // the first line of the message
    std::int64_t time = 0;  // the author's time, seconds since the Unix epoch

    // The time as local date and time, "%Y-%m-%d %H:%M".
    std::string date() const;
};

// The history held for one file.
struct Log {
    paths::Path path;
    std::vector<Commit> commits;
    std::optional<Problem> problem;
    bool more = false;
    bool reading = false;
    bool stale = false;
};

// The diff held for one file and revision.
struct Diff {
    paths::Path path;
    std::optional<std::string> rev;
    // None until read, and when reading failed.
    std::optional<FileDiff> file;
    std::optional<Problem> problem;
    bool reading = false;
    bool stale = false;
};

// The progress of a running fetch, push or pull.
struct Progress {
    std::uint8_t op = 0;
    // The last progress message the remote sent (empty when none).
    std::string said;
    // Objects received or sent so far, of `total` (0 while unknown), and the bytes so far.
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes = 0;
    bool cancelling = false;
    // A push's pack has begun to leave: a cancel no longer stops it.
    bool sending = false;

    // The progress line of the operation `op` under way, translated: "Pushing… 12 of 40 objects, 2.0 KB".
    std::string told(std::uint8_t op) const;

    friend bool operator==(const Progress&, const Progress&) = default;
};

// The commit message suggestion.
struct Suggestion {
    std::optional<std::string> text;
    bool making = false;
    bool no_agent = false;
    // 1 for the first suggestion made, raised for every one after it, so that each is taken once.
    std::uint64_t number = 0;
};

// The conflicts a merge left.
struct Conflicts {
    std::string merge_head;
    std::string merged_in;
    std::vector<paths::Path> agent_files;
    std::vector<paths::Path> hidden_files;
    std::optional<std::string> branch;
    std::size_t outside = 0;

    // What the user is told of them, translated; `agent` is the agent's availability (0 ready, 1 set up
    // but its endpoint cannot be reached now, 2 not set up or absent).
    std::string said(std::uint8_t agent) const;

    friend bool operator==(const Conflicts&, const Conflicts&) = default;
};

// What the next changing operation expects to find: the standing it was decided on, and whether the agent
// asked for it.
struct Expectation {
    std::optional<Standing> standing;
    bool agent = false;
    friend bool operator==(const Expectation&, const Expectation&) = default;
};

using Ticket = std::uint64_t;

// An agent's read-only git question: the status (with the last operation's outcome as the agent was told
// it), the standing, whether a file is in conflict, preparing a commit with the agent's message, a diff, a
// page of the log, or a file or commit shown. Paths are the agent's texts.
struct Query {
    struct Status {
        std::optional<std::string> last;
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct Stand {
        friend bool operator==(const Stand&, const Stand&) = default;
    };
    struct InConflict {
        std::string path;
        friend bool operator==(const InConflict&, const InConflict&) = default;
    };
    struct Prepare {
        std::string message;
        friend bool operator==(const Prepare&, const Prepare&) = default;
    };
    struct Diff {
        std::optional<std::string> revision;
        std::string path;
        friend bool operator==(const Diff&, const Diff&) = default;
    };
    struct Log {
        std::uint64_t skip = 0;
        std::uint64_t count = 0;
        std::optional<std::string> path;
        friend bool operator==(const Log&, const Log&) = default;
    };
    struct Show {
        std::optional<std::string> revision;
        std::string path;
        friend bool operator==(const Show&, const Show&) = default;
    };
    std::variant<Status, Stand, InConflict, Prepare, Diff, Log, Show> kind;

    friend bool operator==(const Query&, const Query&) = default;
};

// The answer to a read-only question: the answer, a failure, or not yet.
struct ReadAnswer {
    enum Kind : std::uint8_t { Answer, Failure, NotYet };
    Kind kind = NotYet;
    std::string text;
    friend bool operator==(const ReadAnswer&, const ReadAnswer&) = default;
};

}  // namespace ostrel_core::git
