// The one tool call of the model that waits: for the user's decision on a change, or for an outside answer
// (the classifier, the Python run, git). Each state holds what carrying the call on needs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/http/channel.hpp"
#include "ostrel_agent/plan/edit.hpp"
#include "ostrel_agent/plan/git.hpp"
#include "ostrel_agent/provider/provider.hpp"
#include "ostrel_agent/store/item.hpp"
#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/script/host.hpp"

namespace ostrel_agent {

// What the classifier of Python code names: the kinds of change the code can make.
using Classified = std::expected<std::vector<ostrel_core::agent::Change>, provider::Failure>;

namespace pending {

using ostrel_core::git::Standing;
using ostrel_core::git::Ticket;

// The user decides on an edit that is not allowed without asking.
struct EditAsked {
    tools::Edit edit;
};
// The classifier looks at the code (on a request thread of its own).
struct Classifying {
    std::string code;
    http::Receiver<Classified> result;
    http::HttpAdapter http;
};
// The user decides on a run that needs kinds of change not allowed yet.
struct PythonAsked {
    std::string code;
    std::vector<ostrel_core::script::Ask> asked;
};
// The run goes on under its vault path, or waits for an answer to a change or question of its own.
struct PythonRunning {
    ostrel_core::paths::Path path;
    std::string code;
    // It may change the vault: it runs with kinds of change allowed, or the user allowed one of its changes
    // (any other change waits at its call for the user).
    bool may_change = false;
};
// Git is asked whether the edit's file is in a merge conflict; `allowed`: no question is needed.
struct EditChecking {
    tools::Edit edit;
    Ticket ticket = 0;
    bool allowed = false;
};
// The user decides on an edit whose conflict state git could not tell (yes or no only).
struct EditUnsure {
    tools::Edit edit;
};
// A read-only git question.
struct GitReading {
    Ticket ticket = 0;
};
// What the question about a git change needs: the repository's standing, the commit's preview or the
// remote plan.
struct GitPreparing {
    tools::GitChange change;
    Ticket ticket = 0;
};
// The user decides on a git change: the remote plan's ticket (fetch, pull, push), the standing the change
// is asked against (none for the remote ones), and the standing when the question was put (`seen`), which
// withdraws the question when the repository moves meanwhile.
struct GitAsked {
    std::optional<Ticket> plan;
    tools::GitChange change;
    std::optional<Standing> standing;
    std::optional<Standing> seen;
};
// A git operation of the agent runs; its number (the git service's `op`).
struct GitRunning {
    std::uint64_t op = 0;
};

}  // namespace pending

// The question about a change as the panel shows it: the title made one visible line, every line of the
// text visible, `offers` the highest answer level offered (1 to 3).
ostrel_core::agent::Asking asking_of(std::vector<ostrel_core::agent::Change> kinds, std::string_view title,
                                     std::string_view text, std::uint8_t offers);

// The refusal a "no" sends the model, word for word.
inline constexpr std::string_view REFUSED = kRefused;

struct Pending {
    using State =
        std::variant<pending::EditAsked, pending::Classifying, pending::PythonAsked, pending::PythonRunning,
                     pending::EditChecking, pending::EditUnsure, pending::GitReading, pending::GitPreparing,
                     pending::GitAsked, pending::GitRunning>;
    State state;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(state);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&state);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&state);
    }
};

}  // namespace ostrel_agent
