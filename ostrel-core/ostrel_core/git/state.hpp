// The repository as the git service last read it, as the core and the shell see it: the state of the read,
// the repository's facts, its changed files, and why an operation failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
        // The refused sign-in was given in this run and is kept nowhere (the password store could not).
        bool held = false;
        friend bool operator==(const SignIn&, const SignIn&) = default;
    };
    std::variant<Message, NoIdentity, SignIn> kind;
    // The operation's request had gone out when it failed: it may have been carried out all the same.
    bool unsure = false;

    bool is_sign_in() const { return std::holds_alternative<SignIn>(kind); }
    // The problem's sentence, translated.
    std::string text() const;

    friend bool operator==(const Problem&, const Problem&) = default;
};

// The changed files: sorted by path, each path once, each with its change kind (0 added, 1 modified,
// 2 deleted, 3 renamed, 4 and above conflicted). Paths compare component by component, each component as
// bytes: a path sorts right before every path below it (a, a/b, "a b"), and Z.md before a.md.
struct Changes {
    struct Entry {
        paths::Path path;
        std::uint8_t kind = 1;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static constexpr std::uint8_t conflicted = 4;
    static constexpr std::uint8_t unchanged = 255;

    std::vector<Entry> entries;

    // The changes of files given in any order: sorted stably by path; of equal paths the first given stays.
    // Every reading of the repository makes its changes through this.
    static Changes of(std::vector<Entry> entries);

    // The change kind of a path; `unchanged` when the path is not among the changed files.
    std::uint8_t kind(const paths::Path& path) const;
    // Whether a changed file lies strictly below `folder` (a change of the folder itself does not count).
    bool within(const paths::Path& folder) const;

    // The letter the agent and the change list show for a kind: A, M, D, R, or ! for a conflict; empty for
    // `unchanged`.
    static std::string_view letter(std::uint8_t kind);

    friend bool operator==(const Changes&, const Changes&) = default;
};

// The branch's upstream: its name without "refs/remotes/", and how many commits the branch is ahead of it
// and behind it.
struct Upstream {
    std::string name;
    std::uint64_t ahead = 0;
    std::uint64_t behind = 0;
    friend bool operator==(const Upstream&, const Upstream&) = default;
};

// The repository's facts as read.
struct Repo {
    // The work tree, as a real path, and the vault's folder relative to it (empty when the vault is the
    // work tree).
    paths::Path work;
    paths::Path inside;
    // Conflicted files that lie outside the vault, as texts.
    std::vector<std::string> outside;
    Changes changes;
    std::optional<Upstream> upstream;
    // The address of the remote the branch speaks to, as shown to the user.
    std::optional<std::string> remote;
    // The site of that address: the key its sign-in is kept under; none when the address has none.
    std::optional<std::string> host;
    bool merging = false;
    std::optional<std::string> merge_head;
    // The name of what is merged in.
    std::string merged_in;
    // None when HEAD is detached.
    std::optional<std::string> branch;
    // None in a repository without commits.
    std::optional<std::string> head;
    // Conflicted files that the agent's tools do not read or edit.
    std::vector<paths::Path> agent_hidden;
    // The repository uses Git LFS.
    bool lfs = false;
    // The last reading failed and this is the one before it, kept while the repository is read again.
    bool stale = false;

    Standing standing() const { return Standing{branch, head, merge_head}; }

    // The hints under the remote actions, untranslated (the panel translates each): whether the first push
    // sets up what the branch follows or there is nothing to push, and that changes are committed before a
    // pull. None without a remote or a branch.
    std::vector<std::string_view> remote_hints() const;

    friend bool operator==(const Repo&, const Repo&) = default;
};

// The state of the repository: being read, not a repository, a failed read, or read. Two states are equal
// when nothing the views or the agent read differs.
struct State {
    struct Reading {
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    struct NoRepo {
        friend bool operator==(const NoRepo&, const NoRepo&) = default;
    };
    struct Failed {
        Problem problem;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Reading, NoRepo, Failed, Repo> kind;

    const Repo* repo() const { return std::get_if<Repo>(&kind); }

    friend bool operator==(const State&, const State&) = default;
};

}  // namespace ostrel_core::git
