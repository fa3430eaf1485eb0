// The agent's background requests: the models listing, the connection test and the reachability checks.
#include "ostrel_agent/agent.hpp"

namespace ostrel_agent {

void Agent::list_models(ostrel_core::app::Core&) {}

void Agent::close_models() {}

void Agent::test(ostrel_core::app::Core&) {}

}  // namespace ostrel_agent
