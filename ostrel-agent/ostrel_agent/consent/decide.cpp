// The questions the agent puts to the user about the changes of its tool calls, and the user's decisions
// and replies to them.
#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"

namespace ostrel_agent {

ostrel_core::agent::Asking asking_of(std::vector<ostrel_core::agent::Change> kinds, std::string_view title,
                                     std::string_view text, std::uint8_t offers) {
    return {std::string(title), std::string(text), std::move(kinds), offers};
}

void Agent::ask(const tools::Edit&) {}

void Agent::unsure(const tools::Edit&, std::string_view) {}

void Agent::decide(ostrel_core::app::Core&, std::uint8_t, ostrel_core::vault::write::Docs&,
                   ostrel_core::vault::write::Effects&) {}

void Agent::answer(ostrel_core::app::Core&, std::string, ostrel_core::vault::write::Docs&,
                   ostrel_core::vault::write::Effects&) {}

ostrel_core::errors::Status Agent::set_always(ostrel_core::app::Core&, allow::Change, bool) {
    return {};
}

}  // namespace ostrel_agent
