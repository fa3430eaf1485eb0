// The git tools' calls made into plans: the four reading tools become git questions, the six that change the
// repository a `GitChange` with its question's texts, the kinds of change it needs allowed and the core
// command that carries it out. Also what the model is told of a finished git operation, and the one-line
// summary of any tool call that the chat shows.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::command {
struct Command;
}

namespace ostrel_agent::tools {

// One planned change of the repository.
struct GitChange {
    struct Commit {
        std::string message;  // trimmed
        friend bool operator==(const Commit&, const Commit&) = default;
    };
    struct Resolve {
        ostrel_core::paths::Path path;
        friend bool operator==(const Resolve&, const Resolve&) = default;
    };
    struct AbortMerge {
        friend bool operator==(const AbortMerge&, const AbortMerge&) = default;
    };
    struct Fetch {
        friend bool operator==(const Fetch&, const Fetch&) = default;
    };
    struct Pull {
        friend bool operator==(const Pull&, const Pull&) = default;
    };
    struct Push {
        friend bool operator==(const Push&, const Push&) = default;
    };
    std::variant<Commit, Resolve, AbortMerge, Fetch, Pull, Push> kind;

    // The question's title, translated ("Commit all changes of the vault", "Mark “{}” as resolved", …).
    std::string what() const;
    // The question's body, translated; empty for a commit, whose question shows git's preview instead.
    std::string detail() const;
    // What must all be allowed for it to go ahead unasked; none for aborting a merge, which is always asked.
    std::vector<ostrel_core::agent::Change> kinds() const;
    // The core command that carries it out: a resolve takes no conflict markers, an abort expects no
    // standing (the caller hands the git service that apart).
    ostrel_core::command::Command command() const;

    friend bool operator==(const GitChange&, const GitChange&) = default;
};

// What planning a call of a tool gives: no git tool at all (its name does not begin with "git_"), an error
// text for the model, a question for the four reading tools, or a change.
struct NotGit {
    friend bool operator==(const NotGit&, const NotGit&) = default;
};
struct Refused {
    std::string text;
    friend bool operator==(const Refused&, const Refused&) = default;
};
using GitPlan = std::variant<NotGit, Refused, ostrel_core::git::Query, GitChange>;

GitPlan plan_git(std::string_view name, const nlohmann::json& args);

// An answer for the model: a result, or an error that tells it nothing (or not all) was done.
struct Told {
    std::string text;
    bool error = false;
    friend bool operator==(const Told&, const Told&) = default;
};

// What the model is told of the last git operation's report. Every text ends with "\n"; failures are
// errors, and the two that wait for the user (a name and e-mail address, a sign-in) tell it to wait.
Told git_outcome(const ostrel_core::git::Report& report);

// The chat's one line for a call: the name and its chief argument as given (for `run_python` the first
// line of code that is neither blank nor "import vault"), or the name alone.
std::string summary(std::string_view name, const nlohmann::json& args);

}  // namespace ostrel_agent::tools
