// How the remote runs end, as the git service knows them, and the outcome or problem the core is told.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/state.hpp"

namespace ostrel_git::net {

using ostrel_core::git::Problem;

struct Fetched {
    friend bool operator==(const Fetched&, const Fetched&) = default;
};
// Pushed to `to` ("<remote>/<branch>"); `follows`: the branch follows it from now on. `unnoted`: why git's
// copy of the remote's branch here could not learn the commit sent (a lock another program holds, named by
// its file), said after the push.
struct Pushed {
    std::string to;
    bool follows = false;
    std::optional<std::string> unnoted{};
    friend bool operator==(const Pushed&, const Pushed&) = default;
};
// The remote had the branch's commit already.
struct NothingToPush {
    friend bool operator==(const NothingToPush&, const NothingToPush&) = default;
};
// The remote has commits the branch lacks.
struct Rejected {
    friend bool operator==(const Rejected&, const Rejected&) = default;
};
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

// The end of a fetch or push: an outcome or a Problem.
using Ended = std::variant<Fetched, Pushed, NothingToPush, Rejected, Cancelled, Problem>;

// The core's outcome of a push, its sentence followed by what could not be noted.
ostrel_core::git::Outcome pushed(const Pushed& p);

// The core's outcome of the end, with its sentence, or its Problem.
std::variant<ostrel_core::git::Outcome, Problem> told(const Ended& ended);

// The end that the wire's `failed` gave: `Cancelled` or its Problem.
Ended ended_by(std::variant<ostrel_core::git::Outcome, Problem> failed);

}  // namespace ostrel_git::net
