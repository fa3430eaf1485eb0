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

// The result of a finished operation.
struct Outcome {
    enum Kind : std::uint8_t {
        Done,
        CommitMade,
        NeedIdentity,
        RepoMade,
        RemoteSet,
        PushRejected,
        MergeStopped
    };
    Kind kind = Done;
    // The sentence for the outcome, as the service made it (translated); none when there is nothing to say.
    std::optional<std::string> sentence{};
    // A commit made: the commit's name and a further text, when there is one. The name and e-mail address
    // needed: the name and the address git suggests (empty when it has none).
    std::string name{};
    std::optional<std::string> more{};
    std::string email{};

    std::optional<std::string> told() const { return sentence; }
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
    std::optional<std::uint64_t> done;
    std::optional<std::uint64_t> total;
    bool cancelling = false;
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

// What the next changing operation expects to find.
struct Expectation {
    std::optional<Standing> standing;
    friend bool operator==(const Expectation&, const Expectation&) = default;
};

using Ticket = std::uint64_t;

// An agent's read-only git question.
struct Query {
    std::string what;
    std::optional<paths::Path> path;
    std::optional<std::string> rev;
};

// The answer to a read-only question: the answer, a failure, or not yet.
struct ReadAnswer {
    enum Kind : std::uint8_t { Answer, Failure, NotYet };
    Kind kind = NotYet;
    std::string text;
    friend bool operator==(const ReadAnswer&, const ReadAnswer&) = default;
};

}  // namespace ostrel_core::git
