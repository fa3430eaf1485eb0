// Carrying out what was approved: edits, the agent's Python runs and git changes, and following what runs
// outside the main thread until it ends.
#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/provider/classify.hpp"
#include "ostrel_core/app/core.hpp"

namespace ostrel_agent {

void Agent::apply(ostrel_core::app::Core&, tools::Edit, bool, ostrel_core::vault::write::Docs&,
                  ostrel_core::vault::write::Effects&) {}

void Agent::checked(ostrel_core::app::Core&, pending::EditChecking, const ostrel_core::git::ReadAnswer&,
                    ostrel_core::vault::write::Docs&, ostrel_core::vault::write::Effects&) {}

void Agent::write(ostrel_core::app::Core&, const tools::Edit&, bool, ostrel_core::vault::write::Docs&,
                  ostrel_core::vault::write::Effects&) {}

void Agent::run_python(ostrel_core::app::Core&, std::string) {}

void Agent::start(std::string, std::vector<ostrel_core::script::Ask>, ostrel_core::app::Core&) {}

void Agent::watch(ostrel_core::app::Core&) {}

void Agent::run_git(tools::GitChange, std::optional<ostrel_core::git::Ticket>,
                    std::optional<ostrel_core::git::Standing>, ostrel_core::app::Core&,
                    ostrel_core::vault::write::Docs&, ostrel_core::vault::write::Effects&) {}

// Gives none for whatever text it gets; in `planned` a resolve or an abort of a merge is then
// answered with `kNoMerge` and no question is put.
std::optional<ostrel_core::git::Standing> Agent::standing_of(std::string_view) {
    return std::nullopt;
}

// False for each path, so neither `dispatch` nor `git` turns a file away as the user's own.
bool Agent::users_conflict(const ostrel_core::app::Core&, const ostrel_core::paths::Path&) {
    return false;
}

// False for each kind of change: `all_allowed` is then false as well, an edit reaches `apply` with
// its flag off, a Python run goes to `run_python`, and a git change takes the road through its
// preparation.
bool Agent::allowed_now(const ostrel_core::app::Core&, allow::Change) {
    return false;
}

std::vector<std::string> Agent::notice_texts(const ostrel_core::vault::write::Effects&) {
    return {};
}

}  // namespace ostrel_agent
