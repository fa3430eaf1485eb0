// The repository as the git service last read it, as the core and the shell see it: the state of the read,
// the repository's facts, its changed files, and why an operation failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::git {

// Why an operation failed: a message, the missing name and e-mail address, or a sign-in asked for at a host
// (none kept, or the kept one refused).
struct Problem {
    struct Message {
        std::string text;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct NoIdentity {
        friend bool operator==(const NoIdentity&, const NoIdentity&) = default;
    };
    struct SignIn {
        std::string host;
        bool refused = false;
        friend bool operator==(const SignIn&, const SignIn&) = default;
    };
    std::variant<Message, NoIdentity, SignIn> kind;

    bool is_sign_in() const { return std::holds_alternative<SignIn>(kind); }
    // The problem's sentence, translated.
    std::string text() const;

    friend bool operator==(const Problem&, const Problem&) = default;
};

// The changed files: sorted by path, each with its change kind (0 added, 1 modified, 2 deleted, 3 renamed,
// 4 and above conflicted).
struct Changes {
    struct Entry {
        paths::Path path;
        std::uint8_t kind = 1;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static constexpr std::uint8_t conflicted = 4;
    static constexpr std::uint8_t unchanged = 255;

    std::vector<Entry> entries;

    // The change kind of a path; `unchanged` when the path is not among the changed files.
    std::uint8_t kind(const paths::Path& path) const;

    friend bool operator==(const Changes&, const Changes&) = default;
};

// The repository's facts as read.
struct Repo {
    Changes changes;
    std::optional<std::string> remote;
    // The host of the remote when the remote is an https one.
    std::optional<std::string> host;
    bool merging = false;
    std::optional<std::string> merge_head;
    // The name of what is merged in.
    std::string merged_in;
    // None when HEAD is detached.
    std::optional<std::string> branch;
    std::optional<std::string> head;
    // Conflicted files that the agent's tools do not read or edit.
    std::vector<paths::Path> agent_hidden;
    // Conflicted files outside the vault.
    std::size_t outside_conflicts = 0;

    Standing standing() const { return Standing{branch, head, merge_head}; }
};

// The state of the repository: being read, not a repository, a failed read, or read.
struct State {
    struct Reading {};
    struct NoRepo {};
    struct Failed {
        Problem problem;
    };
    std::variant<Reading, NoRepo, Failed, Repo> kind;

    const Repo* repo() const { return std::get_if<Repo>(&kind); }
};

}  // namespace ostrel_core::git
